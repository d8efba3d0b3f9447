# Sources compiled alone in batched builds (OVRIN_UNITY): each defines, in its anonymous
# namespace, a name that another source of its target defines too (the tests: their own
# sample values and fixtures under the same short names).
set(ovrin_unity_alone
  src/screens/legacy_systems_screen/sped/legacy_sped_dialog.cpp
  src/screens/notes_screen/batch_fiscal_progress_dialog.cpp
  src/screens/tax_review_screen/bulk_change/bulk_tax_dialog.cpp
  tests/app/ovrin_pradelso_app_test.cpp
  tests/fiscal_xml/xml_records_test.cpp
  tests/models/suggestion_records_test.cpp
  tests/models/tax_review_records_test.cpp
  tests/platform/free_paths_test.cpp
  tests/pradelso_api_client/api_hostile_replies_test.cpp
  tests/pradelso_api_client/fiscal_operation_table_test.cpp
  tests/pradelso_api_client/sped_legacy_endpoints_test.cpp
  tests/screens/client_workspace_screen/client_workspace_state_test.cpp
  tests/screens/client_workspace_screen/workspace_look_test.cpp
  tests/screens/company_dialogs/company_registration_dialog_test.cpp
  tests/screens/company_dialogs/company_registration_flow_test.cpp
  tests/screens/dialog_pairs/dialog_pairs_test.cpp
  tests/screens/fiscal_report_screen/fiscal_report_run_test.cpp
  tests/screens/fiscal_report_screen/fiscal_report_screen_state_test.cpp
  tests/screens/fiscal_report_screen/fiscal_report_screen_widget_test.cpp
  tests/screens/legacy_systems_screen/access/legacy_access_test.cpp
  tests/screens/legacy_systems_screen/legacy_companies_state_test.cpp
  tests/screens/legacy_systems_screen/legacy_notes_grid_test.cpp
  tests/screens/legacy_systems_screen/report/legacy_and_fiscal_report_test.cpp
  tests/screens/legacy_systems_screen/report/legacy_report_run_test.cpp
  tests/screens/legacy_systems_screen/sped/legacy_sped_dialog_test.cpp
  tests/screens/legacy_systems_screen/sped/legacy_sped_export_test.cpp
  tests/screens/legacy_systems_screen/xml/legacy_viewers_state_test.cpp
  tests/screens/legacy_systems_screen/xml/legacy_xml_dialog_test.cpp
  tests/screens/legacy_systems_screen/xml/legacy_xml_download_test.cpp
  tests/screens/notes_screen/batch_operations/batch_fiscal_run_test.cpp
  tests/screens/notes_screen/batch_operations/batch_operations_widget_test.cpp
  tests/screens/notes_screen/batch_operations/notes_batch_operations_test.cpp
  tests/screens/notes_screen/bulk_save/xml_batch_save_test.cpp
  tests/screens/notes_screen/document_operations/notes_document_actions_widget_test.cpp
  tests/screens/notes_screen/document_operations/notes_document_operations_test.cpp
  tests/screens/notes_screen/exports/notes_exports_test.cpp
  tests/screens/notes_screen/exports/sped_export_dialog_test.cpp
  tests/screens/notes_screen/grid/document_action_dispatch_test.cpp
  tests/screens/notes_screen/grid/document_grid_widget_test.cpp
  tests/screens/notes_screen/notes_screen_frame_test.cpp
  tests/screens/notes_screen/notes_screen_widget_test.cpp
  tests/screens/notes_screen/numbering/numbering_operations_test.cpp
  tests/screens/screen_pattern/flow_failure_test.cpp
  tests/screens/suggestions_screen/suggestions_board_dialog_test.cpp
  tests/screens/tax_review_screen/bulk_change/bulk_tax_dialog_test.cpp
  tests/screens/tax_review_screen/report/tax_review_report_dialog_test.cpp
  tests/screens/tax_review_screen/rules/tax_rule_dialog_test.cpp
  tests/screens/tax_review_screen/tax_review_page_test.cpp
  tests/via_cep_service/via_cep_service_test.cpp
  tests/via_cep_service/zip_code_lookup_test.cpp
  tests/widgets/dialog_fit/dialog_fit_displays_test.cpp
)

# Every target defined under `dir`, its subfolders included.
function(ovrin_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ovrin_targets_under(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(ovrin_compile_alone_in_batches)
  list(TRANSFORM ovrin_unity_alone PREPEND ${PROJECT_SOURCE_DIR}/)
  ovrin_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST ovrin_unity_alone)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Sources compiled alone in batched builds (OVRIN_UNITY): each defines, in its anonymous
# namespace, a name that another source of its target defines too.
set(ovrin_unity_alone
  src/screens/legacy_systems_screen/sped/legacy_sped_dialog.cpp
  src/screens/notes_screen/batch_operations/batch_fiscal_progress_dialog.cpp
  src/screens/tax_review_screen/bulk_change/bulk_tax_dialog.cpp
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

#pragma once

// The issue table of a file written before issues were keyed by the company's document too:
// its rows have no company document and its key is the company id, source and uid alone.
inline constexpr const char* kOlderXmlIssuesTable =
    "CREATE TABLE xml_analysis_issues (id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER "
    "NOT NULL, company_name TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT 'ovrin', "
    "document_uid TEXT NOT NULL DEFAULT '', document_label TEXT NOT NULL DEFAULT '', model TEXT "
    "NOT NULL DEFAULT '', issue_date TEXT NOT NULL DEFAULT '', access_key TEXT NOT NULL DEFAULT "
    "'', error_message TEXT NOT NULL DEFAULT '', raw_snippet TEXT NOT NULL DEFAULT '', "
    "normalized_attempt INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'pending', "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, resolved_at TEXT NOT NULL DEFAULT '')";
inline constexpr const char* kOlderXmlIssuesKey =
    "CREATE UNIQUE INDEX idx_xml_analysis_issues_unique ON xml_analysis_issues (company_id, "
    "source, document_uid)";

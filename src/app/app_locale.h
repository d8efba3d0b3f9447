#pragma once

// The application speaks only Brazilian Portuguese: dates, month names and decimal
// separators follow pt_BR whatever the system's locale is. Called once at start.
void useBrazilianLocale();

#pragma once

class ClientWorkspaceScreen;

// Connects the workspace's feature buttons to their dialogs and panels: company registration
// and access request (a new company goes first and is selected), the certificate pill (the
// reply replaces the company), the update button with the automatic check after the
// identity step, the support chat and the suggestions board. Everything it creates lives as
// long as the screen.
void connectWorkspaceFeatures(ClientWorkspaceScreen& screen);

#pragma once
// The remote-machine dialog (template 122): the computer's name typed into the edit box joins
// the machine list as "\\" and at most 15 characters in upper case.
#include "TemplateDialog.h"

class Monitor;

class ConnectDialog : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kTemplate = 122;
    enum Control : int { kLabel = 123, kBrowse = 124, kName = 125 };
    // The longest computer name.
    static constexpr int kNameLength = 15;

    ConnectDialog(Monitor& monitor, QWidget* parent);

protected:
    void OnCommand(int id) override;

private:
    Monitor& m_monitor;
};

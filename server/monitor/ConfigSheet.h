#pragma once
// A property sheet that edits one configuration file: a modeless dialog with a tab per page and
// OK, Cancel and Apply. Apply saves the pages in the sheet's order and writes the file; a
// failure is shown with its reason. OK applies and, once the file is written, offers to restart
// the services of this machine that read it. The sheet lives for the whole run; its window
// comes and goes with its parent.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigPageWindow.h"
#include "DialogBase.h"
#include "TabBar.h"

class ConfigModel;
class ServiceControl;

class ConfigSheet {
public:
    static constexpr int kTemplate = 6000;
    static constexpr int kOk = 6001;
    static constexpr int kCancel = 6002;
    static constexpr int kApply = 6003;
    static constexpr int kRestartTemplate = 5900;

    struct Tab {
        PageSettings* page;
        uint32_t caption; // string number
    };

    ConfigSheet(ConfigModel& model, uint32_t title, std::vector<Tab> tabs, std::vector<PageSettings*> saveOrder);
    virtual ~ConfigSheet();

    // The window the sheet belongs to, also for a window that exists already.
    void Init(QWidget* parent);
    // Where the restart goes (none: OK offers no restart).
    void SetServiceControl(ServiceControl* control) { m_control = control; }
    // The configure command for a service whose file is at the path: a window that exists
    // reads the file again and its pages reload; then the sheet shows.
    void Configure(const std::string& path);
    // Creates the window when there is none (loading the file), centres it, and shows it.
    void Show();
    bool Apply();
    // OK: Apply, then the restart prompt when the file was written, then the sheet hides.
    void OnOk();
    bool IsCreated() const { return !m_window.isNull(); }
    DialogBase* Window() const { return m_window; }
    const std::string& GetPath() const { return m_path; }

private:
    class SheetWindow;
    void Create();
    // Shows the restart prompt; true when its OK was pressed.
    bool AskRestart();

    ConfigModel& m_model;
    uint32_t m_title;
    std::vector<Tab> m_tabs;
    std::vector<PageSettings*> m_saveOrder;
    QPointer<QWidget> m_parent;
    QPointer<DialogBase> m_window;
    std::unique_ptr<TabBar> m_tabBar;
    std::vector<ConfigPageWindow*> m_pages;
    ServiceControl* m_control = nullptr;
    std::string m_path;
};

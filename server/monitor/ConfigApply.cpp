/*
 * Carries a sheet's edits to disk and then to the running services. ApplyPages moves the data from
 * the pages into the model, from there into the document and last into the file, and stops at the
 * first step that fails. RestartConfiguredServices scans the services and restarts those on this
 * machine whose chosen configuration is that file.
 */
#include "ConfigApply.h"

#include <filesystem>

#include "ConfigModel.h"
#include "OpenServiceConfiguration.h"
#include "PageSettings.h"
#include "ServiceControl.h"

namespace {

bool SameFile(const std::string& a, const std::string& b)
{
    // Canonical forms make two spellings of one file equal, for example /srv/./a.xml and
    // /srv/a.xml.
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

} // namespace

bool ApplyPages(const std::vector<PageSettings*>& saveOrder, ConfigModel& model, std::string& error)
{
    for (PageSettings* page : saveOrder)
        if (!page->Save(error)) return false;
    if (!model.WriteValues()) {
        error = model.GetPath() + ": the file could not be read, so nothing is written";
        return false;
    }
    if (!model.Save()) {
        error = model.GetSaveError();
        return false;
    }
    return true;
}

bool RestartConfiguredServices(ServiceControl& control, const std::string& configurationPath)
{
    if (!control.ScanServices()) return false;
    // A copy: the restarts may rescan the table.
    const std::vector<ServiceRecord> services = control.Services();
    for (const ServiceRecord& service : services) {
        OpenedConfiguration chosen;
        // The order counts: chosen.path is compared only after the choice has succeeded.
        if (!IsLocalMachine(service.machineName) || !ChooseServiceConfiguration(service.imagePath, chosen) ||
            !SameFile(chosen.path, configurationPath))
            continue;
        control.ControlSuiteService(service.serviceName, service.imagePath.c_str(), service.machineName,
                                    ServiceControl::kRestart);
    }
    return true;
}

#pragma once
// Applying a sheet and what follows it: the pages' saves in the sheet's order, then the
// model's write and save, the first failure ending it with the reason; and the restart of the
// services that read the file written.
#include <string>
#include <vector>

class ConfigModel;
class PageSettings;
class ServiceControl;

bool ApplyPages(const std::vector<PageSettings*>& saveOrder, ConfigModel& model, std::string& error);

// Restarts the services of this machine whose configuration file (the one that
// OpenServiceConfiguration chooses for them) is the file at the path. False when the scan
// fails; a failed restart is reported by the service control and the others still run.
bool RestartConfiguredServices(ServiceControl& control, const std::string& configurationPath);

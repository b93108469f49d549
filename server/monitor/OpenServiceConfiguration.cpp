/*
 * Finds the configuration model and file that belong to a service's program, then loads the file
 * into the model. Another machine is refused first, the file name then picks the model, and only
 * after that is the file read. The models are shared instances: the result does not own its model,
 * and opening the same kind again reloads the same object.
 */
#include "OpenServiceConfiguration.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"

namespace {

std::string Upper(std::string text)
{
    // The unsigned char matters: std::toupper is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::string LocalMachineName()
{
    char host[256] = {};
    // The last byte is held back so that a cut-off name still ends in a zero.
    gethostname(host, sizeof host - 1);
    return "\\\\" + Upper(host);
}

bool IsLocalMachine(const std::string& machineName)
{
    return machineName.empty() || Upper(machineName) == LocalMachineName();
}

bool ChooseServiceConfiguration(const std::string& imagePath, OpenedConfiguration& opened)
{
    // Both separators count: "C:\Media\QRZMaster.exe" gives the folder "C:\Media\" and the file
    // name "qrzmaster.exe", which takes the first branch below. Without a separator the folder is
    // empty and the whole text is the name.
    size_t slash = imagePath.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : imagePath.substr(0, slash + 1);
    opened.fileName = Lower(imagePath.substr(slash == std::string::npos ? 0 : slash + 1));
    if (opened.fileName.rfind("qrzmaster", 0) == 0) {
        opened.model = &QRZConfigModel::Instance();
        opened.path = folder + QRZConfigModel::kFileName;
    } else if (opened.fileName.rfind("qrzas", 0) == 0) {
        opened.model = &QRZASConfigModel::Instance();
        opened.path = folder + QRZASConfigModel::kFileName;
    } else {
        return false;
    }
    return true;
}

bool OpenServiceConfiguration(const std::string& serviceName, const std::string& imagePath,
                              const std::string& machineName, OpenedConfiguration& opened)
{
    opened = OpenedConfiguration();
    if (!IsLocalMachine(machineName)) {
        opened.error = "The configuration of " + serviceName + " on " + machineName.substr(machineName.find_first_not_of('\\')) +
                       " cannot be edited from this machine.";
        return false;
    }
    if (!ChooseServiceConfiguration(imagePath, opened)) return false;
    opened.model->SetUpEntries();
    // A failed load still returns true, with loaded left false; ReadValues runs only after Load
    // succeeds.
    opened.loaded = opened.model->Load(opened.path) && opened.model->ReadValues();
    return true;
}

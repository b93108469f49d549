#pragma once
// The configure command for one discovered service: the file and the model its program's name
// chooses, loaded and read for the sheet.
#include <string>

class ConfigModel;

struct OpenedConfiguration {
    ConfigModel* model = nullptr; // the program's static model of the file
    std::string path;             // the file below the program's folder
    std::string fileName;         // the program's file name, lower-cased
    bool loaded = false;          // the file was read (else the sheet shows no pages)
    std::string error;            // why nothing can be opened, when there is a reason to tell
};

// "\\" and the computer's name in upper case: the machine list's name of this machine.
std::string LocalMachineName();
// Whether the machine list's name (empty for this machine) names this one.
bool IsLocalMachine(const std::string& machineName);

// The file and model a program's image path chooses, without loading it; false for a program
// that has no configuration to edit.
bool ChooseServiceConfiguration(const std::string& imagePath, OpenedConfiguration& opened);

// A program whose file name, lower-cased, begins with "qrzmaster" opens "Config/QRZ_Configure.xml"
// of its folder in the QRZ model, one beginning with "qrzas" "Config/QRZAS_Configure.xml" in the
// QRZAS model; anything else opens nothing. Only services of this machine are opened: for a
// remote one the files of that path here are not its files, and the error says so. True when a
// model was chosen.
bool OpenServiceConfiguration(const std::string& serviceName, const std::string& imagePath,
                              const std::string& machineName, OpenedConfiguration& opened);

#pragma once
// The general page of the QRZ sheet: the account the process master runs its children under
// (its password stored enciphered) and the connection to the media access service.
#include <functional>

#include "PageSettings.h"

class QRZMiscSettings : public PageSettings {
public:
    static constexpr int kTemplate = 6500;
    static constexpr int kDomain = 6502;
    static constexpr int kUser = 6503;
    static constexpr int kPassword = 6504;
    static constexpr int kCurrentDomain = 6505;
    static constexpr int kCurrentUser = 6506;

    explicit QRZMiscSettings(ConfigModel& model);

    // Where the page's warnings go (the monitor's log).
    void SetLog(std::function<void(const std::string& line)> log) { m_log = std::move(log); }

    // Reads the stored-password key of the file being edited, then shows the values.
    bool Load() override;
    bool Save(std::string& error) override;
    void OnCommand(int id) override;

    // The stored form of a typed password and back, under the file's key; false with the
    // reason when the codec refuses the text or the value.
    bool EncryptPassword(const std::string& text, std::string& value, std::string& error) const;
    bool DecryptPassword(const std::string& value, std::string& text, std::string& error) const;

private:
    void UpdateEnabling() override;
    void Log(const std::string& line) const;

    std::function<void(const std::string& line)> m_log;
    std::string m_key;
};

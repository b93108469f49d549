/*
 * Picks three values out of unit text line by line; section headers are skipped like comments, so
 * a key counts in any section. ExecProgram cuts the first word off a command, and that word and
 * both descriptions pass through Unescape.
 */
#include "UnitFile.h"

#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Unit-file specifiers and variables: "%%" and "$$" stand for one character.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // The second sign of a pair is skipped: "100%%" becomes "100%", while a single sign stays.
        if ((text[i] == '%' || text[i] == '$') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
    }
    return out;
}

} // namespace

std::string UnitFile::ExecProgram(const std::string& value)
{
    // For blank text this is npos, which fails the size checks below and gives an empty program.
    size_t at = value.find_first_not_of(" \t");
    // Prefixes that change how the command runs, not what it is.
    while (at < value.size() && std::string("-@:+!").find(value[at]) != std::string::npos) ++at;
    if (at >= value.size()) return "";
    std::string word;
    if (value[at] == '"' || value[at] == '\'') {
        char quote = value[at++];
        for (; at < value.size() && value[at] != quote; ++at) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the word.
            if (value[at] == '\\' && at + 1 < value.size()) ++at;
            word += value[at];
        }
    } else {
        for (; at < value.size() && value[at] != ' ' && value[at] != '\t'; ++at) word += value[at];
    }
    return Unescape(word);
}

void UnitFile::Parse(const std::string& text, ServiceManager::UnitInfo& info)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        // An empty ExecStart, with which drop-ins reset the command list, leaves the program as it
        // is; the next filled one replaces it.
        if (key == "Description") info.displayName = Unescape(value);
        else if (key == "X-QRZ-Description") info.description = Unescape(value);
        else if (key == "ExecStart" && !value.empty()) info.program = ExecProgram(value);
    }
}

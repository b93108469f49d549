#pragma once
// The openssl tool as a peer of the stored password: AES-128-CBC without padding, zero IV.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "StoredPassword.h"

namespace StoredPasswordTest {

// The bytes that "openssl enc" gives for the input under the first 16 bytes of the key text;
// decrypt turns "-e" into "-d".
inline std::string OpensslEnc(const std::string& input, const std::string& keyText, bool decrypt)
{
    char folder[] = "/tmp/openssl-enc-XXXXXX";
    if (mkdtemp(folder) == nullptr) return {};
    const std::string in = std::string(folder) + "/in", out = std::string(folder) + "/out";
    std::ofstream(in, std::ios::binary) << input;
    std::string key = StoredPassword::BytesToHexText(reinterpret_cast<const uint8_t*>(keyText.data()), 16);
    std::string command = std::string("openssl enc ") + (decrypt ? "-d" : "-e") + " -aes-128-cbc -nopad -K " + key +
                          " -iv 00000000000000000000000000000000 -in " + in + " -out " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(out, std::ios::binary);
    std::string result((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    return result;
}

// The text with its 0xFF filler to whole blocks.
inline std::string Filled(const std::string& text) { return text + std::string(16 - text.size() % 16, '\xFF'); }

} // namespace StoredPasswordTest

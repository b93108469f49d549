/*
 * Walks argv one option letter per call, keeping its place between calls in nw_optind (which
 * argument) and g_position (which character of it). A call looks its letter up in the caller's
 * list, then moves the place on by a character or to the next argument. Errors move it on too, so
 * a caller can keep looping until -1.
 */
#include "NWMP/NWGetOpt.h"

#include <cstdio>
#include <cstring>

namespace NW {

int nw_optind = 1;
int nw_opterr = 1;
int nw_optopt = 0;
char* nw_optarg = nullptr;
int nw_optreset = 0;

namespace {

int g_position = 0;  // inside a cluster of letters; 0 means at the next argument

int Fail(int kind, char letter, char* const argv[])
{
    nw_optopt = letter;
    if (nw_opterr) {
        std::fprintf(stderr, "Error in argument %d, char %d: ", nw_optind, g_position + 1);
        switch (kind) {
        case 1: std::fprintf(stderr, ": in flags\n"); break;
        case 2: std::fprintf(stderr, "option not found %c\n", letter); break;
        case 3: std::fprintf(stderr, "no argument for option %c\n", letter); break;
        default: std::fprintf(stderr, "unknown\n"); break;
        }
    }
    (void)argv;
    return '?';
}

void Advance(char* const argv[])
{
    // For "-ab", the step after a goes to position 2; after b the terminator follows, so the next
    // argument starts afresh.
    if (argv[nw_optind][g_position + 1] == '\0') {
        ++nw_optind;
        g_position = 0;
    } else {
        ++g_position;
    }
}

}  // namespace

int nw_getopt(int argc, char* const argv[], const char* letters)
{
    if (nw_optreset) {
        nw_optreset = 0;
        nw_optind = 1;
        g_position = 0;
    }
    nw_optarg = nullptr;
    if (g_position == 0) {
        if (nw_optind >= argc) return -1;
        const char* argument = argv[nw_optind];
        if (argument[0] != '-' || argument[1] == '\0') return -1;
        if (std::strcmp(argument, "--") == 0) {
            ++nw_optind;
            return -1;
        }
        g_position = 1;
    }
    char letter = argv[nw_optind][g_position];
    // A colon in the list marks an option that takes an argument, so strchr must not get to match
    // one as a letter.
    if (letter == ':') {
        int result = Fail(1, letter, argv);
        // Comes after Fail, which prints the position of the failing letter.
        Advance(argv);
        return result;
    }
    const char* found = std::strchr(letters, letter);
    if (found == nullptr) {
        int result = Fail(2, letter, argv);
        Advance(argv);
        return result;
    }
    if (found[1] == ':') {
        // The next argument is the option's, also inside a cluster of letters.
        if (nw_optind + 1 >= argc) {
            int result = Fail(3, letter, argv);
            ++nw_optind;
            g_position = 0;
            return result;
        }
        // With "-vo x", v is returned first, then o takes x and the index passes both.
        nw_optarg = argv[nw_optind + 1];
        nw_optind += 2;
        g_position = 0;
        return letter;
    }
    Advance(argv);
    return letter;
}

}  // namespace NW

#pragma once
// A getopt-style option parser with process-wide state, as the server programs' command lines use.

namespace NW {

// The parser's state; reset sets the index back to 1 at the next call.
extern int nw_optind;
extern int nw_opterr;     // print errors to standard error (1 at start)
extern int nw_optopt;     // the failing option letter
extern char* nw_optarg;   // the option's argument
extern int nw_optreset;

// The next option letter, '?' on an error, -1 at the end ("--", a non-option, or no more).
int nw_getopt(int argc, char* const argv[], const char* letters);

}  // namespace NW

// mksfx command line (cli.cpp): the option table, and from it the parser, the
// --help text and the option names --info prints. Each row carries what its
// option sets in the Settings record; nothing else knows the options.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

struct OptionSpec;
// What a row's setter is given when its option appears: the option as messages
// name it ("--caption"), its value ("" for a flag), its row, and where a bad
// value is named.
struct OptionValue {
    std::string name, value;
    const OptionSpec &row;
    Problems &problems;
};

// One row of the option table; a row without a name heads a --help section.
struct OptionSpec {
    const char *name;   // the long name without "--"
    char letter;        // the short option; 0 for none
    const char *value;  // the value's name in --help; nullptr for a flag
    uint8_t bit;        // the header option bits it sets (--info names them)
    void (*set)(Settings &s, const OptionValue &v);
    const char *help;   // lines separated by "\n"
};
extern const OptionSpec kOptionTable[];
extern const size_t kOptionCount;

struct NamedValue {
    const char *name;
    int value;
};
extern const NamedValue kOverwriteModes[3], kMessageStyles[3];

// Parses the command line (args[0] the program) into Settings; a bad option or
// value fails as usage, with every one of them named.
Settings ParseArguments(const std::vector<std::string> &args);
std::string HelpText();
std::string VersionText();

}  // namespace mksfx

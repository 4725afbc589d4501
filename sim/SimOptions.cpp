/*
 * Turns command-line arguments into a SimOptions value through a table of flags. Each flag holds a
 * name, whether it takes a value, and a lambda that checks the value and stores it.
 * parseSimOptions walks the arguments once and accepts a value either as --name=value or as the
 * next argument. It applies each flag in turn, stops at the first error and returns the options
 * only on success. Numbers go through parseCount, and each flag adds its own range check. simUsage
 * and simHelp return fixed text, with the help text starting with the usage.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <functional>
#include <string_view>

namespace korvane::sim {

namespace {

// Large enough for any test of a long log, small enough to bound memory.
constexpr std::uint64_t kMaxMixLogBytes = 64ULL * 1024 * 1024;
// Upper bound for --grow-log, the number of batches added after each log sent.
constexpr std::uint64_t kMaxGrowLog = 100000;
// A minute is slower than any controller; more is a mistake on the command line.
constexpr std::uint64_t kMaxSlownessMs = 60'000;

// Parses a whole unsigned decimal number: the text must start with a digit, be consumed entirely
// and fit in 64 bits. So "", "+5", " 5", "12x" and values past the uint64 range all give nullopt.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One entry of the flag table; apply receives an empty string for flags that take no value.
struct Flag {
    const char* name;
    bool takesValue;
    // Returns an error text, empty on success.
    std::function<std::string(SimOptions&, const std::string&)> apply;
};

// Error text that quotes the rejected value, e.g. bad number for --seed: 'abc'.
std::string badNumber(const char* flag, const std::string& value) {
    return std::string("bad number for ") + flag + ": '" + value + "'";
}

// A fault of AnswerFaults that takes a pause in milliseconds (0 to a minute).
Flag answerFault(const char* name, std::optional<std::int64_t> AnswerFaults::*fault) {
    // The lambda captures the flag name for its error text and the pointer to the AnswerFaults
    // member that it sets.
    return {name, true, [name, fault](SimOptions& o, const std::string& v) {
                auto n = parseCount(v);
                if (!n || *n > kMaxSlownessMs) {
                    return badNumber(name, v);
                }
                // Milliseconds become nanoseconds, e.g. 250 becomes 250'000'000; the 60'000 cap
                // keeps the product far inside int64_t.
                o.answerFaults.*fault = static_cast<std::int64_t>(*n) * 1'000'000;
                return std::string();
            }};
}

// Built once on first use; the names are unique, so a lookup matches at most one entry.
const std::vector<Flag>& flags() {
    static const std::vector<Flag> table = {
        {"--help", false,
         [](SimOptions& o, const std::string&) {
             // Sets help, but parsing goes on, so later arguments are still checked.
             o.help = true;
             return std::string();
         }},
        {"--state", true,
         [](SimOptions& o, const std::string& v) {
             // The folder is stored before the empty check, yet an empty value still stops parsing
             // with this error.
             o.stateDir = v;
             return v.empty() ? std::string("--state needs a folder") : std::string();
         }},
        {"--seed", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             if (!n) {
                 return badNumber("--seed", v);
             }
             // Any 64-bit value, 0 included, is accepted as the seed.
             o.seed = *n;
             return std::string();
         }},
        {"--mixlog-bytes", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             // Capped at kMaxMixLogBytes, 64 MiB.
             if (!n || *n > kMaxMixLogBytes) {
                 return badNumber("--mixlog-bytes", v);
             }
             o.mixLogBytes = static_cast<std::size_t>(*n);
             return std::string();
         }},
        {"--grow-log", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             // Capped at kMaxGrowLog; 0 is accepted.
             if (!n || *n > kMaxGrowLog) {
                 return badNumber("--grow-log", v);
             }
             o.controller.growLog = static_cast<std::size_t>(*n);
             return std::string();
         }},
        {"--link", true,
         [](SimOptions& o, const std::string& v) {
             o.linkPath = v;
             return v.empty() ? std::string("--link needs a path") : std::string();
         }},
        {"--fast", false,
         [](SimOptions& o, const std::string&) {
             o.fast = true;
             return std::string();
         }},
        {"--answer-delay", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             if (!n || *n > kMaxSlownessMs) {
                 return badNumber("--answer-delay", v);
             }
             // Kept in milliseconds, with the same one-minute cap as the answer faults.
             o.answerDelayMs = *n;
             return std::string();
         }},
        {"--busy-after-reply", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             if (!n || *n > kMaxSlownessMs) {
                 return badNumber("--busy-after-reply", v);
             }
             // Kept in milliseconds; 0 is accepted.
             o.busyAfterReplyMs = *n;
             return std::string();
         }},
        {"--trace", true,
         [](SimOptions& o, const std::string& v) {
             o.traceFile = v;
             return v.empty() ? std::string("--trace needs a file") : std::string();
         }},
        {"--report", true,
         [](SimOptions& o, const std::string& v) {
             o.reportFile = v;
             return v.empty() ? std::string("--report needs a file") : std::string();
         }},
        {"--not-ready", false,
         [](SimOptions& o, const std::string&) {
             o.controller.notReady = true;
             return std::string();
         }},
        {"--silent", false,
         [](SimOptions& o, const std::string&) {
             o.controller.silent = true;
             return std::string();
         }},
        {"--refuse-section-writes", false,
         [](SimOptions& o, const std::string&) {
             o.controller.refuseSectionWrites = true;
             return std::string();
         }},
        {"--drop-section-writes", false,
         [](SimOptions& o, const std::string&) {
             o.controller.dropSectionWrites = true;
             return std::string();
         }},
        {"--corrupt-section", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             // Only sections 1 to 9 are accepted, so 0 and 10 are rejected.
             if (!n || *n < 1 || *n > 9) {
                 return badNumber("--corrupt-section", v);
             }
             o.controller.corruptSection = static_cast<int>(*n);
             return std::string();
         }},
        {"--refuse-param-writes-from", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             // Counts from 1; 0 is rejected.
             if (!n || *n == 0) {
                 return badNumber("--refuse-param-writes-from", v);
             }
             o.controller.refuseParamWritesFrom = *n;
             return std::string();
         }},
        {"--silent-after", true,
         [](SimOptions& o, const std::string& v) {
             // Any count is accepted, 0 included.
             auto n = parseCount(v);
             if (!n) {
                 return badNumber("--silent-after", v);
             }
             o.controller.silentAfter = *n;
             return std::string();
         }},
        {"--no-cr", false,
         [](SimOptions& o, const std::string&) {
             o.controller.noCr = true;
             return std::string();
         }},
        {"--cr-flood", false,
         [](SimOptions& o, const std::string&) {
             // --cr-flood and --endless-line set the same field, so whichever comes last wins.
             o.controller.endlessAnswer = '\r';
             return std::string();
         }},
        {"--endless-line", false,
         [](SimOptions& o, const std::string&) {
             o.controller.endlessAnswer = 'x';
             return std::string();
         }},
        {"--drip", true,
         [](SimOptions& o, const std::string& v) {
             auto n = parseCount(v);
             if (!n || *n == 0 || *n > 60'000) {
                 return badNumber("--drip", v);
             }
             // Kept as milliseconds, between 1 and 60000.
             o.dripMs = static_cast<std::int64_t>(*n);
             return std::string();
         }},
        answerFault("--stray-cr", &AnswerFaults::strayCr),
        answerFault("--stray-lf", &AnswerFaults::strayLf),
        answerFault("--junk-after", &AnswerFaults::junkAfter),
        answerFault("--late-not-ready", &AnswerFaults::lateNotReady),
        answerFault("--double-answers", &AnswerFaults::doubleAnswers),
        answerFault("--split-sections", &AnswerFaults::splitSections),
        answerFault("--stray-in-section", &AnswerFaults::strayInSection),
        {"--hang-up-after-bytes", true,
         [](SimOptions& o, const std::string& v) {
             // Any count is accepted, 0 included.
             auto n = parseCount(v);
             if (!n) {
                 return badNumber("--hang-up-after-bytes", v);
             }
             o.hangUpAfterBytes = *n;
             return std::string();
         }},
    };
    return table;
}

}  // namespace

ParsedOptions parseSimOptions(const std::vector<std::string>& args) {
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because an inline value is cut off the name.
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with -- are split, at their first "=": --seed=7 gives the name
        // --seed and the value 7, and --state=a=b gives the value a=b.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const Flag* flag = nullptr;
        // A linear search over the table; the last matching name wins, which with unique names is
        // the only one.
        for (const Flag& candidate : flags()) {
            if (name == candidate.name) {
                flag = &candidate;
            }
        }
        if (!flag) {
            // The error quotes the whole argument, inline value included.
            return {std::nullopt, "unknown option '" + args[i] + "'"};
        }
        std::string value;
        if (flag->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value whatever it looks like, so "--state
                // --fast" sets the folder to "--fast".
                value = args[++i];
            } else {
                return {std::nullopt, name + " needs a value"};
            }
        } else if (inlineValue) {
            // Even an empty inline value, as in --fast=, counts as a value here and is refused.
            return {std::nullopt, name + " takes no value"};
        }
        // A repeated flag is applied again, and its later value overwrites the earlier one.
        if (std::string error = flag->apply(options, value); !error.empty()) {
            return {std::nullopt, error};
        }
    }
    // Success returns the options with an empty error text.
    return {options, {}};
}

// The usage lines, which also begin simHelp's text.
std::string simUsage() {
    return "usage: korvane-sim [--state DIR] [--seed N] [--mixlog-bytes N] [--grow-log N]\n"
           "                   [--link PATH] [--fast] [--answer-delay MS] [--busy-after-reply MS]\n"
           "                   [--trace FILE] [--report FILE]\n"
           "                   [--not-ready] [--silent] [--refuse-section-writes]\n"
           "                   [--drop-section-writes] [--corrupt-section N]\n"
           "                   [--refuse-param-writes-from K] [--silent-after K] [--no-cr]\n"
           "                   [--cr-flood | --endless-line] [--drip MS]\n"
           "                   [--stray-cr MS] [--stray-lf MS] [--junk-after MS]\n"
           "                   [--late-not-ready MS] [--double-answers MS]\n"
           "                   [--split-sections MS] [--stray-in-section MS]\n"
           "                   [--hang-up-after-bytes N] [--help]\n";
}

std::string simHelp() {
    // Appends the long description to the usage lines.
    return simUsage() +
           "\n"
           "A simulated Korvane mixer water controller on a pseudo-terminal. The first\n"
           "line on standard output is the serial device to open (9600 8N1, raw). Runs\n"
           "until SIGINT or SIGTERM, then removes the link and a temporary state folder.\n"
           "SIGUSR1 switches the controller off and on, as its panel's only reset does: a\n"
           "section write in progress and anything still to be sent are dropped; the\n"
           "memory, recipes and mix log stay.\n"
           "\n"
           "State:\n"
           "  --state DIR      keep the controller's memory in DIR (created if missing,\n"
           "                   never removed); default: a fresh temporary folder that is\n"
           "                   removed at exit. Files, each rewritten at once on a change:\n"
           "                     section-1.dat .. section-9.dat  raw bytes of each\n"
           "                                     memory section\n"
           "                     recipes.tsv     a line per recipe 1..199:\n"
           "                                     r<TAB>v1<TAB>v2...<LF>, 0 to 50 values\n"
           "                     mixlog.txt      mix log lines, each ended LF\n"
           "                   A missing file gets realistic sample content.\n"
           "  --seed N         seed for sample recipe values and mix log (default 1);\n"
           "                   recipe lengths are the same for every seed\n"
           "  --mixlog-bytes N make a sample mix log of about N bytes\n"
           "                   (--seed and --mixlog-bytes only shape missing files)\n"
           "  --grow-log N     after each mix log it sends, add N batches (0 to 100000)\n"
           "                   to the log, as a plant at work does between downloads:\n"
           "                   the sample log's next batches (up to 500000 lines)\n"
           "\n"
           "Line:\n"
           "  --link PATH      also make a symbolic link PATH to the device\n"
           "  --fast           send as fast as the port takes it instead of at the pace\n"
           "                   of 9600 baud (960 bytes a second)\n"
           "  --answer-delay MS\n"
           "                   think for MS milliseconds (0 to 60000) after each command\n"
           "                   before the answer starts to leave (default 0)\n"
           "  --busy-after-reply MS\n"
           "                   ignore a command that arrives while an answer is waiting\n"
           "                   or leaving, or less than MS milliseconds (0 to 60000)\n"
           "                   after the last answer ended, as a controller busy with\n"
           "                   its last answer would (default 0: every command heard)\n"
           "  --trace FILE     log every byte, one line each: microseconds since start,\n"
           "                   R (received), S (sent) or L (lost), and the byte in hex\n"
           "  --report FILE    keep the running totals in FILE, rewritten as they change:\n"
           "                   \"lost N\", \"sent N\", \"received N\", a line each\n"
           "  Bytes the other end does not take are lost, as on a line without\n"
           "  handshake, and counted on standard error. A section write that stalls\n"
           "  for 10 s is given up.\n"
           "\n"
           "Commands understood, each ended CR:\n"
           "  #nR              read section n (1..9)\n"
           "  #nW              write section n: CR < CR, the bytes, CR > CR; answers !\n"
           "  #R r p           read parameter p (1..50) of recipe r (1..199); ?12 past\n"
           "                   the recipe's last value\n"
           "  #R r p value     write it; answers 00\n"
           "  *3, *4           mix log probe, whole mix log\n"
           "\n"
           "Faults:\n"
           "  --not-ready      answer ?10 to every section and parameter command\n"
           "                   (the mix log commands *3 and *4 still work)\n"
           "  --silent         send nothing at all (commands are still carried out)\n"
           "  --refuse-section-writes\n"
           "                   answer ?10 instead of ! to a section write, keeping the\n"
           "                   old content\n"
           "  --drop-section-writes\n"
           "                   answer ! to a section write as if it were taken, yet keep\n"
           "                   the old content (a write a verified restore must catch)\n"
           "  --corrupt-section N\n"
           "                   send section N (1..9) with one byte changed: the byte in\n"
           "                   the middle of the section, or the nearest one that is not\n"
           "                   CR or LF, becomes # (* if it was #); an empty section gets\n"
           "                   a line # of its own. The memory itself stays unchanged\n"
           "  --refuse-param-writes-from K\n"
           "                   refuse the K-th parameter write and every later one with\n"
           "                   ?10, storing nothing\n"
           "  --silent-after K send nothing after the first K bytes\n"
           "  --no-cr          send the last line of every reply without its line end\n"
           "  --cr-flood       answer every command with CR bytes without end (empty\n"
           "                   lines, never the data); only SIGUSR1 stops it\n"
           "  --endless-line   answer every command with one line that never ends (x\n"
           "                   bytes, no CR); only SIGUSR1 stops it. Both go at the\n"
           "                   line's pace, with --fast as fast as the other end reads\n"
           "  --drip MS        send one byte every MS milliseconds (1 to 60000): a\n"
           "                   controller that never falls silent long enough to end a\n"
           "                   reply\n"
           "  Bytes beyond the answer, for a PC that must not take them for the answer\n"
           "  to its next command; MS (0 to 60000) counts from the moment the answer\n"
           "  (or the part before) has been sent, and several of these add up in this\n"
           "  order:\n"
           "  --stray-cr MS    send one more CR MS milliseconds after each answer\n"
           "  --stray-lf MS    the same with an LF\n"
           "  --junk-after MS  send the line JUNK (CR LF) MS milliseconds after each answer\n"
           "  --late-not-ready MS\n"
           "                   send the line ?10 MS milliseconds after each answer (after\n"
           "                   a section's ], its end)\n"
           "  --double-answers MS\n"
           "                   send each answer a second time, MS milliseconds after the\n"
           "                   first has gone (a write's 00 and a section write's ! too)\n"
           "  --split-sections MS\n"
           "                   pause MS milliseconds before the [ line of every section\n"
           "                   answer, after its title lines\n"
           "  --stray-in-section MS\n"
           "                   pause MS milliseconds in the middle of every section\n"
           "                   answer's data, then send one stray byte (7F) before the rest\n"
           "  --hang-up-after-bytes N\n"
           "                   once N bytes have been sent and more are due, close the\n"
           "                   pseudo-terminal as a pulled cable would, and exit\n"
           "\n"
           "  --help           show this text\n";
}

}  // namespace korvane::sim

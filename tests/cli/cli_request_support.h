// What the command-line tests share to drive one request: a case of words
// with the status and text it should give, a params function called with
// words, a whole request run through the parser over the real option table,
// the row values a parameter table is left holding, and a screen test that
// runs a table of cases through one params function. The command tests each
// check their own commands against these; one copy keeps the way a request
// is built (the program name in front, the previous request's values gone)
// and a case is judged the same for all of them.
#ifndef NARL_TESTS_CLI_CLI_REQUEST_SUPPORT_H
#define NARL_TESTS_CLI_CLI_REQUEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "framework/arg_parser.h"
#include "framework/param_table.h"
#include "hba/screens_test_support.h"
#include "support/trace_capture.h"

namespace clirequest {

// One request's words, the status it answers and a line it prints (nullptr
// or "" when it prints nothing of its own).
struct Case {
    std::vector<std::string> words;
    uint32_t status;
    const char *text;
};

// True when the case names a line the request prints.
inline bool printsText(const Case &c) { return c.text != nullptr && c.text[0] != '\0'; }

// The words on one line, for a failure's trace.
inline std::string joined(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) out.append(w).append(" ");
    return out;
}

// Calls a params function with the words as its positional words (the
// vector ends in a null pointer, as the parser's does).
inline uint32_t callParams(cmdParamsFn params, std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return params(static_cast<uint32_t>(words.size()), argv.data());
}

// One request as the command line runs it: the option values of the
// previous request are gone first, "tavex" stands in front as the program
// name, the parser runs over the option table and the command.
inline uint32_t run(std::vector<std::string> words) {
    paramTableFreeRequestValues();
    words.insert(words.begin(), "tavex");
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseArgs(static_cast<int32_t>(words.size()), argv.data(), paramTable);
}

// One case as a whole request, the capture emptied first: the status the
// request answers and, when the case names one, the line it prints.
inline void expectRequestCase(const Case &c, testsupport::TraceCapture &capture) {
    const std::string label = ::testing::PrintToString(c.words);
    capture.clear();
    EXPECT_EQ(run(c.words), c.status) << label;
    if (printsText(c)) {
        EXPECT_TRUE(screentest::contains(capture.text(), c.text)) << label << "\n" << capture.text();
    }
}

// The names of the first rows of a parameter table that hold a value.
inline std::vector<std::string> heldRows(const paramEntry_t *table, uint32_t rows) {
    std::vector<std::string> held;
    for (uint32_t row = 0; row < rows; ++row)
        if (table[row].value != nullptr) held.push_back(table[row].name);
    return held;
}

// True when none of the first rows of a parameter table holds a value.
inline bool rowsEmpty(const paramEntry_t *table, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row)
        if (table[row].value != nullptr) return false;
    return true;
}

// A screen test whose cases call one params function each: the call answers
// the case's status, the screen shows the case's line, and a refusal leaves
// what the fixture's expectRefusalLeftNothing checks. The fixture says what
// a case starts from beyond fresh option values (freshCase) and what it
// releases afterwards (releaseCase).
class RequestCaseTest : public screentest::ScreenTest {
protected:
    virtual void freshCase() {}
    virtual void expectRefusalLeftNothing() = 0;
    virtual void releaseCase() {}

    void expectCases(cmdParamsFn params, const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(joined(c.words));
            paramTableFreeRequestValues();
            freshCase();
            clear();
            EXPECT_EQ(callParams(params, c.words), c.status);
            if (c.text != nullptr) {
                EXPECT_TRUE(screentest::contains(take(), c.text)) << c.text;
            }
            if (c.status != 0) {
                expectRefusalLeftNothing();
            }
            releaseCase();
        }
    }
};

}  // namespace clirequest

#endif  // NARL_TESTS_CLI_CLI_REQUEST_SUPPORT_H

// Every transition of the automaton, each followed by every suffix that tells
// two of its states apart, checked against the rule-list interpreter.
//
// The inputs are built from the automaton's structure: a shortest input that
// reaches each state, then nothing or one byte of each class, then each of a
// set of suffixes. That set holds, for every pair of states, a shortest input
// on which the two give different tokens; each of those again with one more
// byte; and every input of up to two bytes. A transition that goes to the
// wrong state or returns the wrong token, or a wrong end-of-input token, then
// shows on one of these inputs. What each input must give comes only from the
// interpreter, never from the tables.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fast_widths.h"
#include "reference_scanner.h"
#include "scanner/automaton.h"
#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"
#include "token_names.h"

namespace {

// One byte of each class, the lowest one.
std::vector<char> class_bytes()
{
    std::vector<char> bytes(byte_class_count, 0);
    std::vector<bool> found(byte_class_count, false);
    for (int byte = 255; byte >= 0; --byte) {
        bytes[byte_classes[byte]] = static_cast<char>(byte);
        found[byte_classes[byte]] = true;
    }
    for (int cls = 0; cls < byte_class_count; ++cls) EXPECT_TRUE(found[cls]) << "no byte in class " << cls;
    return bytes;
}

// A shortest input from the start that ends in each state reached through
// the table. The state that follows a lone CR inside a C++ comment is reached
// there only when no LF comes: it gets "//\r" too, the input that leads to it.
std::map<int, std::string> access_inputs(const std::vector<char>& bytes)
{
    std::map<int, std::string> access = {{S_FILE_START, ""}};
    std::deque<int> queue = {S_FILE_START};
    while (!queue.empty()) {
        const int state = queue.front();
        queue.pop_front();
        for (int cls = 0; cls < byte_class_count; ++cls) {
            const int next = transitions[state][cls].next;
            if (access.emplace(next, access[state] + bytes[cls]).second) queue.push_back(next);
        }
    }
    return access;
}

// What a state puts out on one byte class, as far as the table tells.
int step_output(int state, int cls)
{
    const automaton_step& s = transitions[state][cls];
    if (s.action == ACTION_RETURN) return s.token;
    if (s.action == ACTION_DEFAULT_RULE) return -1;
    return 0;
}

// For every pair of states, a shortest input after which the two differ in
// a token along the way or in the end-of-input token.
std::set<std::string> distinguishing_suffixes(const std::vector<char>& bytes)
{
    std::set<std::string> suffixes = {""};
    for (int a = 0; a < automaton_state_count; ++a) {
        for (int b = a + 1; b < automaton_state_count; ++b) {
            std::map<std::pair<int, int>, std::string> seen = {{{a, b}, ""}};
            std::deque<std::pair<int, int>> queue = {{a, b}};
            bool found = false;
            while (!queue.empty() && !found) {
                const auto [s, t] = queue.front();
                queue.pop_front();
                const std::string path = seen[{s, t}];
                if (end_of_input_token(s) != end_of_input_token(t)) {
                    suffixes.insert(path);
                    found = true;
                    break;
                }
                for (int cls = 0; cls < byte_class_count && !found; ++cls) {
                    if (step_output(s, cls) != step_output(t, cls)) {
                        suffixes.insert(path + bytes[cls]);
                        found = true;
                    }
                    const std::pair<int, int> next = {transitions[s][cls].next, transitions[t][cls].next};
                    if (next.first != next.second && seen.emplace(next, path + bytes[cls]).second)
                        queue.push_back(next);
                }
            }
        }
    }
    return suffixes;
}

}  // namespace

TEST(line_scanner, every_transition_then_every_distinguishing_suffix)
{
    const std::vector<char> bytes = class_bytes();
    const std::map<int, std::string> access = access_inputs(bytes);
    std::vector<std::string> prefixes;
    for (const auto& [state, input] : access) prefixes.push_back(input);
    prefixes.push_back("//\r");
    prefixes.push_back("x //\r");
    // Those suffixes, each also with one more byte, and every input of up to two bytes.
    std::set<std::string> suffixes = distinguishing_suffixes(bytes);
    for (const std::string& suffix : std::set<std::string>(suffixes))
        for (char byte : bytes) suffixes.insert(suffix + byte);
    for (char first : bytes)
        for (char second : bytes) suffixes.insert(std::string{first, second});
    std::set<std::string> inputs;
    for (const std::string& prefix : prefixes) {
        for (const std::string& suffix : suffixes) {
            inputs.insert(prefix + suffix);
            for (int cls = 0; cls < byte_class_count; ++cls) inputs.insert(prefix + bytes[cls] + suffix);
        }
    }
    for (const std::string& input : inputs) {
        const reference_outcome reference = reference_scan(input);
        const scan_outcome plain = scan_memory(input, scan_path::plain);
        ASSERT_EQ(token_names(plain.tokens), token_names(reference.tokens))
            << "plain, input " << testing::PrintToString(input);
        ASSERT_EQ(plain.default_rule_bytes, reference.default_rule_bytes) << "input " << testing::PrintToString(input);
        ASSERT_TRUE(fast_widths_agree(input, reference.tokens, reference.default_rule_bytes));
    }
}

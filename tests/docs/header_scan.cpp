// The header reader: the text becomes tokens with their lines, and a record of which lines
// hold code, comments or preprocessor directives; declarations are then taken statement by
// statement at namespace scope (namespaces and extern "C" blocks are entered, every other
// brace body skipped whole).
#include "tests/docs/header_scan.h"

#include <cctype>
#include <cstddef>
#include <set>

namespace docs {

namespace {

struct Token {
    std::string text;  // an identifier or number, one punctuation character, or "\"\"" for a literal
    int line;
};

struct Lines {
    std::set<int> code, comment, directive;
    bool comment_only(int line) const { return comment.count(line) != 0 && code.count(line) == 0 && directive.count(line) == 0; }
    bool trailing_comment(int line) const { return comment.count(line) != 0 && code.count(line) != 0; }
};

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

void tokenize(const std::string& s, std::vector<Token>* tokens, Lines* lines) {
    int line = 1;
    bool line_start = true;  // nothing but blanks so far on this line
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#' && line_start) {  // a directive, with its continuation lines
            while (i < n && s[i] != '\n') {
                lines->directive.insert(line);
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            lines->comment.insert(line);
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            lines->comment.insert(line);
            while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) {
                if (s[i] == '\n') lines->comment.insert(++line);
                ++i;
            }
            i += 2;
        } else {
            line_start = false;
            lines->code.insert(line);
            if (c == '"' || c == '\'') {
                ++i;
                while (i < n && s[i] != c && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
                ++i;
                tokens->push_back({"\"\"", line});
            } else if (ident_char(c)) {
                const size_t start = i;
                while (i < n && ident_char(s[i])) ++i;
                tokens->push_back({s.substr(start, i - start), line});
            } else {
                tokens->push_back({std::string(1, c), line});
                ++i;
            }
        }
    }
}

bool is_one_of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) return true;
    }
    return false;
}

// The index just after the bracket that closes the one at `open`.
size_t skip_balanced(const std::vector<Token>& t, size_t open, char opening, char closing) {
    int depth = 0;
    size_t i = open;
    for (; i < t.size(); ++i) {
        if (t[i].text[0] == opening && t[i].text.size() == 1) ++depth;
        if (t[i].text[0] == closing && t[i].text.size() == 1 && --depth == 0) return i + 1;
    }
    return i;
}

// The function a statement declares or defines, or an empty name when it declares
// something else (a type, an alias, a variable, an assertion).
std::string function_name(const std::vector<Token>& t, size_t first, size_t end) {
    size_t i = first;
    if (i < end && t[i].text == "template") {
        ++i;
        if (i < end && t[i].text == "<") {
            int depth = 0;
            for (; i < end; ++i) {
                if (t[i].text == "<") ++depth;
                if (t[i].text == ">" && --depth == 0) break;
            }
            ++i;
        }
    }
    if (i >= end || is_one_of(t[i].text, {"using", "typedef", "static_assert", "struct", "class", "union", "enum",
                                           "namespace", "friend"})) {
        return "";
    }
    std::string previous;
    for (; i < end; ++i) {
        const std::string& word = t[i].text;
        if (word == "=" || word == "{" || word == ";") return "";
        if (word == "[") {  // an attribute
            i = skip_balanced(t, i, '[', ']') - 1;
            previous.clear();
            continue;
        }
        if (word == "(") {
            if (is_one_of(previous, {"alignas", "__attribute__", "__declspec", "decltype", "noexcept"})) {
                i = skip_balanced(t, i, '(', ')') - 1;
                previous.clear();
                continue;
            }
            // A declarator in parentheses ("(*name)") declares a pointer, not a function.
            if (i + 1 < end && (t[i + 1].text == "*" || t[i + 1].text == "&")) return "";
            return ident_char(previous.empty() ? ' ' : previous[0]) ? previous : "";
        }
        previous = word;
    }
    return "";
}

struct Scanner {
    const std::vector<Token>& t;
    const Lines& lines;
    std::vector<HeaderFunction> found;
    int group_end_line = -1;  // last line of a function covered by a comment above it

    void statement(size_t first, size_t end) {
        const std::string name = function_name(t, first, end);
        const int first_line = t[first].line;
        const int last_line = t[end - 1].line;
        if (name.empty()) {
            group_end_line = -1;
            return;
        }
        const bool above = lines.comment_only(first_line - 1) || group_end_line == first_line - 1;
        bool trailing = false;
        for (int l = first_line; l <= last_line; ++l) trailing = trailing || lines.trailing_comment(l);
        found.push_back({name, first_line, above || trailing});
        group_end_line = above ? last_line : -1;
    }

    // Statements up to the '}' that closes the scope (or the end); returns the index after it.
    size_t scope(size_t i) {
        while (i < t.size()) {
            const std::string& word = t[i].text;
            if (word == "}") return i + 1;
            if (word == ";") {
                ++i;
                continue;
            }
            const bool linkage = word == "extern" && i + 2 < t.size() && t[i + 1].text == "\"\"" && t[i + 2].text == "{";
            if (word == "namespace" || linkage) {
                size_t j = i;
                while (j < t.size() && t[j].text != "{" && t[j].text != ";") ++j;
                if (j < t.size() && t[j].text == "{") {
                    group_end_line = -1;
                    i = scope(j + 1);
                    group_end_line = -1;
                    continue;
                }
            }
            i = statement_end(i);
        }
        return i;
    }

    // Takes one statement from i: it ends at ';', or after a function's body.
    size_t statement_end(size_t first) {
        size_t i = first;
        int parens = 0;
        bool saw_parens = false, saw_assign = false;
        while (i < t.size()) {
            const std::string& word = t[i].text;
            if (word == "(") {
                ++parens;
                saw_parens = true;
            } else if (word == ")") {
                --parens;
            } else if (parens == 0 && word == "=") {
                saw_assign = true;
            } else if (parens == 0 && word == ";") {
                statement(first, i + 1);
                return i + 1;
            } else if (parens == 0 && word == "{") {
                const size_t after = skip_balanced(t, i, '{', '}');
                const bool type = is_one_of(t[first].text, {"struct", "class", "union", "enum"});
                if (saw_parens && !saw_assign && !type) {  // a function's body
                    statement(first, after);
                    return after;
                }
                i = after;
                continue;
            } else if (parens == 0 && word == "}") {  // the scope ends without a ';'
                statement(first, i);
                return i;
            }
            ++i;
        }
        if (i > first) statement(first, i);
        return i;
    }
};

}  // namespace

std::vector<HeaderFunction> header_functions(const std::string& text) {
    std::vector<Token> tokens;
    Lines lines;
    tokenize(text, &tokens, &lines);
    Scanner scanner{tokens, lines, {}};
    size_t i = 0;
    while (i < tokens.size()) i = scanner.scope(i);
    return scanner.found;
}

bool header_opens_with_comment(const std::string& text) {
    const size_t i = text.find_first_not_of(" \t\r\n");
    return i != std::string::npos && (text.compare(i, 2, "//") == 0 || text.compare(i, 2, "/*") == 0);
}

}  // namespace docs

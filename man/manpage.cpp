// kv_manpage: a manual page in man(7) form made from a program's own help texts, so that the
// page and the help never disagree.
//
//   kv_manpage OUT PROGRAM SUMMARY [--commands] [--see-also TEXT]
//
// Runs `PROGRAM --help` and writes OUT: NAME (the program's file name and SUMMARY), SYNOPSIS
// (the help's "Usage:" lines), DESCRIPTION (the paragraphs before the first heading), then one
// section per heading of the help ("Options:", "Exit status:", ...). With --commands the help's
// "Commands:" list names the program's commands, and each command's own help
// (`PROGRAM COMMAND --help`) follows the list as a subsection. --see-also adds a SEE ALSO
// section when the help has no "See also:" heading.
//
// The help texts are read as they are written for a terminal:
//   - a paragraph is a run of lines between blank lines; unindented lines are prose, filled;
//   - an unindented line of at most three words ending with ":" that starts a paragraph is a
//     heading;
//   - indented lines form a list: an entry starts at the list's own indentation, its term is
//     what comes before the first gap of two or more blanks and its description what follows,
//     continued by lines indented less than or as far as the description, while lines indented
//     further form a list nested in the entry; a list none of whose entries has a description
//     is an example and is kept line for line.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& message) {
    std::cerr << "kv_manpage: " << message << "\n";
    std::exit(1);
}

// The standard output of `program args...` (no shell); dies when it cannot run or fails.
std::string runForOutput(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) die(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::perror(program.c_str());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string command = program;
    for (const std::string& a : args) command += " " + a;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(command + " failed");
    if (out.empty()) die(command + " wrote nothing");
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

size_t indentOf(std::string_view line) {
    const size_t i = line.find_first_not_of(' ');
    return i == std::string_view::npos ? line.size() : i;
}

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \n");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \n");
    return std::string(s.substr(b, e - b + 1));
}

// Text for roff: backslashes, minus signs (options are typed with them) and characters beyond
// ASCII escaped; a line that would start with a control character is protected.
std::string escape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // One UTF-8 sequence as \[uXXXX].
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            unsigned code = c & (0x3F >> extra);
            for (; extra > 0 && i + 1 < text.size(); --extra)
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\[u%04X]", code);
            out += hex;
        }
    }
    return out;
}

std::string textLine(std::string_view text) {
    std::string line = escape(text);
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
    return line + "\n";
}

bool isHeading(std::string_view line) {
    if (line.empty() || line[0] == ' ' || line.back() != ':') return false;
    size_t words = 1;
    for (char c : line)
        if (c == ' ') ++words;
    return words <= 3 && line.rfind("Usage:", 0) != 0;
}

struct Paragraph {
    std::vector<std::string> lines;
};

std::vector<Paragraph> paragraphsOf(const std::vector<std::string>& lines) {
    std::vector<Paragraph> out;
    Paragraph p;
    for (const std::string& line : lines) {
        if (line.empty()) {
            if (!p.lines.empty()) out.push_back(p);
            p = {};
        } else {
            p.lines.push_back(line);
        }
    }
    if (!p.lines.empty()) out.push_back(p);
    return out;
}

// A term in bold, on a line of its own (a line starting with a font escape is text).
std::string boldTerm(const std::string& term) {
    return "\\fB" + escape(term) + "\\fR\n";
}

// An indented list (see the top of the file) as roff.
void writeList(std::ostream& out, const std::vector<std::string>& lines, size_t begin, size_t end) {
    size_t base = std::string::npos;
    for (size_t i = begin; i < end; ++i) base = std::min(base, indentOf(lines[i]));
    // Entries: a line at the base indentation starts one.
    struct Item {
        std::string term;
        size_t column;
        size_t first, last; // the lines after the entry's first line: [first, last)
        std::string firstDescription;
    };
    std::vector<Item> items;
    for (size_t i = begin; i < end; ++i) {
        const std::string& line = lines[i];
        if (indentOf(line) != base && !items.empty()) {
            items.back().last = i + 1;
            continue;
        }
        Item item;
        const size_t gap = line.find("  ", base);
        if (gap == std::string::npos) {
            item.term = trim(line);
            item.column = std::string::npos;
        } else {
            item.term = trim(line.substr(base, gap - base));
            item.column = indentOf(std::string_view(line).substr(gap)) + gap;
            item.firstDescription = trim(line.substr(item.column));
        }
        item.first = item.last = i + 1;
        items.push_back(item);
    }
    bool described = false;
    for (const Item& item : items)
        described = described || item.column != std::string::npos || item.last > item.first;
    if (!described) {
        // An example: line for line.
        out << ".PP\n.RS 4\n.nf\n";
        for (size_t i = begin; i < end; ++i) out << textLine(lines[i].substr(base));
        out << ".fi\n.RE\n";
        return;
    }
    for (const Item& item : items) {
        const bool hasBody = item.column != std::string::npos || item.last > item.first;
        if (!hasBody) {
            out << ".IP\n" << textLine(item.term);
            continue;
        }
        out << ".TP\n" << boldTerm(item.term);
        if (!item.firstDescription.empty()) out << textLine(item.firstDescription);
        // The entry's own column: that of its description, or for a term alone on its line,
        // that of the line after it.
        size_t column = item.column;
        if (column == std::string::npos && item.last > item.first)
            column = indentOf(lines[item.first]);
        size_t i = item.first;
        bool afterNested = false;
        while (i < item.last) {
            if (indentOf(lines[i]) > column) {
                size_t j = i;
                while (j < item.last && indentOf(lines[j]) > column) ++j;
                out << ".RS\n";
                writeList(out, lines, i, j);
                out << ".RE\n";
                afterNested = true;
                i = j;
            } else {
                if (afterNested) out << ".IP\n";
                afterNested = false;
                out << textLine(trim(lines[i]));
                ++i;
            }
        }
    }
}

struct Synopsis {
    std::vector<std::string> lines; // each "program rest", joined from its continuation lines
};

// The "Usage:" paragraph: each line that names the program starts a synopsis line, others
// continue it.
Synopsis synopsisOf(const Paragraph& p, const std::string& program) {
    Synopsis s;
    for (std::string line : p.lines) {
        if (line.rfind("Usage:", 0) == 0) line = line.substr(6);
        line = trim(line);
        if (line.rfind(program, 0) == 0 || s.lines.empty()) {
            s.lines.push_back(line);
        } else {
            s.lines.back() += " " + line;
        }
    }
    return s;
}

void writeSynopsis(std::ostream& out, const Synopsis& s, const std::string& program) {
    for (const std::string& line : s.lines) {
        std::string rest = line.substr(std::min(line.size(), program.size()));
        rest = trim(rest);
        out << ".SY " << escape(program) << "\n";
        if (!rest.empty()) out << textLine(rest);
        out << ".YS\n";
    }
}

// Paragraphs [from, to) of a help: prose filled, indented runs as lists; a heading is handed to
// `heading`.
template <class Heading>
void writeBody(std::ostream& out, const std::vector<Paragraph>& paragraphs, size_t from, size_t to,
               Heading heading) {
    for (size_t k = from; k < to; ++k) {
        const std::vector<std::string>& lines = paragraphs[k].lines;
        size_t i = 0;
        if (isHeading(lines[0])) {
            heading(lines[0].substr(0, lines[0].size() - 1));
            i = 1;
        } else {
            out << ".PP\n";
        }
        while (i < lines.size()) {
            if (indentOf(lines[i]) == 0) {
                out << textLine(lines[i]);
                ++i;
            } else {
                size_t j = i;
                while (j < lines.size() && indentOf(lines[j]) > 0) ++j;
                writeList(out, lines, i, j);
                if (j < lines.size()) out << ".PP\n";
                i = j;
            }
        }
    }
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The command names of a "Commands:" paragraph.
std::vector<std::string> commandNames(const Paragraph& p) {
    std::vector<std::string> names;
    for (size_t i = 1; i < p.lines.size(); ++i) {
        const std::string& line = p.lines[i];
        if (indentOf(line) == 0) continue;
        const std::string term = trim(line.substr(0, line.find("  ", indentOf(line))));
        if (!term.empty() && term.find(' ') == std::string::npos) names.push_back(term);
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: kv_manpage OUT PROGRAM SUMMARY [--commands] [--see-also TEXT]\n";
        return 2;
    }
    const std::string outPath = argv[1];
    const std::string programPath = argv[2];
    const std::string summary = argv[3];
    bool withCommands = false;
    std::optional<std::string> seeAlso;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--commands") {
            withCommands = true;
        } else if (a == "--see-also" && i + 1 < argc) {
            seeAlso = argv[++i];
        } else {
            die("unknown argument " + a);
        }
    }
    const std::string program = programPath.substr(programPath.find_last_of('/') + 1);
    const std::string version = trim(runForOutput(programPath, {"--version"}));
    const std::vector<Paragraph> help =
        paragraphsOf(splitLines(runForOutput(programPath, {"--help"})));
    if (help.empty() || help[0].lines[0].rfind("Usage:", 0) != 0)
        die(program + " --help does not start with \"Usage:\"");

    std::ostringstream out;
    out << ".TH " << escape(upper(program)) << " 1 \"\" \"" << escape(version)
        << "\" \"User Commands\"\n";
    out << ".SH NAME\n" << escape(program) << " \\- " << escape(summary) << "\n";
    out << ".SH SYNOPSIS\n";
    writeSynopsis(out, synopsisOf(help[0], program), program);
    out << ".SH DESCRIPTION\n";
    bool sawSeeAlso = false;
    size_t k = 1;
    while (k < help.size()) {
        // Up to the next heading.
        size_t next = k + 1;
        while (next < help.size() && !isHeading(help[next].lines[0])) ++next;
        writeBody(out, help, k, next, [&](const std::string& h) {
            out << ".SH " << escape(upper(h)) << "\n";
            if (upper(h) == "SEE ALSO") sawSeeAlso = true;
        });
        if (withCommands && help[k].lines[0] == "Commands:") {
            for (const std::string& name : commandNames(help[k])) {
                const std::vector<Paragraph> commandHelp =
                    paragraphsOf(splitLines(runForOutput(programPath, {name, "--help"})));
                if (commandHelp.empty() || commandHelp[0].lines[0].rfind("Usage:", 0) != 0)
                    die(program + " " + name + " --help does not start with \"Usage:\"");
                out << ".SS " << escape(name) << "\n";
                writeSynopsis(out, synopsisOf(commandHelp[0], program), program);
                writeBody(out, commandHelp, 1, commandHelp.size(), [&](const std::string& h) {
                    out << ".PP\n" << boldTerm(h + ":");
                });
            }
        }
        k = next;
    }
    if (!sawSeeAlso && seeAlso) out << ".SH SEE ALSO\n" << textLine(*seeAlso);

    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) die("cannot write " + outPath);
    return 0;
}

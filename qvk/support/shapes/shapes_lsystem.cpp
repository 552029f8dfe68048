// The L-system: a program of command-argument pairs drives a turtle that
// leaves tubes behind it.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/support/shapes/shapes.h"
#include "qvk/support/shapes/shapes_vec.h"

namespace qvk::shapes {

namespace {

// Parses the program text into command lists, then runs them on an explicit stack to build one
// mesh. parse_program files commands under the start or under a rule's alternatives and refuses
// calls it cannot resolve, so Grower can index the rules without checking again. Grower keeps a
// turtle in each stack frame and appends rings of points and bands of triangles. Normals come
// last, when the triangles they are summed from exist, and the caller's mesh is filled only if all
// of this succeeds.
constexpr double kPi = 3.14159265358979323846;
// Commands run at most this many times, so a program that branches without
// drawing still ends.
constexpr std::uint64_t kMaxSteps = std::uint64_t(1) << 24;

enum class Op { translate, rotate, scale, tube, connect, call };

struct Command {
    Op op;
    int axis = 0;          // 0 x, 1 y, 2 z
    double value = 0;      // distance, degrees or factor
    std::size_t rule = 0;  // call: index into Program::names
};

// One body a rule name can stand for. The parser lets through neither an empty body nor a zero
// weight, and Grower::draw relies on the latter.
struct Alternative {
    std::vector<Command> body;
    std::uint64_t weight = 1;
};

// names and rules run in parallel: rules[i] holds the alternatives of names[i]. Entries are
// appended and not removed, so an index stored in a call command stays right while parsing goes
// on.
struct Program {
    std::vector<Command> start;
    std::vector<std::string> names;                   // one per rule name
    std::vector<std::vector<Alternative>> rules;       // alternatives per name
};

// Returns false in every case, so a caller can report and leave in one statement; a null error
// just drops the text.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Splits on any white space; a lone "+" or "-" joins the word after it, so
// "rx - 15" turns by -15.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t begin = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (begin == i) break;
        std::string word(text.substr(begin, i - begin));
        // Only a word that is exactly one sign joins the next, so "rx - 15" gives "rx" and "-15".
        // A sign at the very end stays a word and is counted as one.
        if (!words.empty() && (words.back() == "-" || words.back() == "+")) {
            words.back() += word;
        } else {
            words.push_back(std::move(word));
        }
    }
    return words;
}

bool parse_number(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The whole word must be consumed, so "15deg" fails. The finite test also refuses "inf", "nan"
    // and values that overflow a double, which would otherwise spread through the turtle's frame.
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// Finds the name or adds it with no alternatives yet. A call may therefore come before its rule; a
// name still without alternatives at the end of parsing is one that was called and not defined.
std::size_t rule_index(Program& p, const std::string& name) {
    for (std::size_t i = 0; i < p.names.size(); ++i)
        if (p.names[i] == name) return i;
    p.names.push_back(name);
    p.rules.emplace_back();
    return p.names.size() - 1;
}

// "name.weight" names an alternative of rule "name" drawn with that weight;
// a name without a whole number after its last dot has weight 1.
bool split_rule_name(const std::string& word, std::string& name, std::uint64_t& weight) {
    name = word;
    weight = 1;
    // The last dot counts: "leaf.3" is rule "leaf" with weight 3, "a.1.2" is rule "a.1" with
    // weight 2, while "leaf.big" and "leaf." are whole names of weight 1.
    const std::size_t dot = word.rfind('.');
    if (dot == std::string::npos || dot + 1 == word.size()) return true;
    const std::string digits = word.substr(dot + 1);
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return true;
    // Nine digits at most keep stoull from throwing on overflow. A longer weight, a zero weight or
    // an empty name, as in ".5", makes the program fail.
    if (digits.size() > 9) return false;
    weight = std::stoull(digits);
    name = word.substr(0, dot);
    return weight > 0 && !name.empty();
}

bool parse_program(const char* text, Program& program, std::string* error) {
    const auto words = words_of(text);
    if (words.size() % 2 != 0)
        return fail(error, "the program has an odd number of words (\"" + words.back() + "\" has no argument)");
    // Where the next command goes. The pointer survives a call that adds a rule name: growing
    // program.rules moves the inner vectors, but their elements stay where they are on the heap.
    // Adding an alternative can move them, so body is set again right after.
    std::vector<Command>* body = &program.start;
    std::vector<std::pair<std::size_t, std::string>> calls; // checked once every rule is known
    static const std::map<std::string, std::pair<Op, int>> kMoves = {
        {"tx", {Op::translate, 0}}, {"ty", {Op::translate, 1}}, {"tz", {Op::translate, 2}},
        {"rx", {Op::rotate, 0}},    {"ry", {Op::rotate, 1}},    {"rz", {Op::rotate, 2}},
        {"sx", {Op::scale, 0}},     {"sy", {Op::scale, 1}},     {"sz", {Op::scale, 2}}};
    for (std::size_t w = 0; w < words.size(); w += 2) {
        const std::string& cmd = words[w];
        const std::string& arg = words[w + 1];
        if (cmd == "rule") {
            std::string name;
            std::uint64_t weight;
            if (!split_rule_name(arg, name, weight)) return fail(error, "bad rule weight in \"" + arg + "\"");
            auto& alternatives = program.rules[rule_index(program, name)];
            alternatives.push_back({{}, weight});
            body = &alternatives.back().body;
        } else if (cmd == "shape") {
            if (arg != "tube" && arg != "connect") return fail(error, "unknown shape \"" + arg + "\"");
            body->push_back({arg == "tube" ? Op::tube : Op::connect});
        } else if (cmd == "call") {
            const std::size_t index = rule_index(program, arg);
            body->push_back({Op::call, 0, 0, index});
            calls.emplace_back(index, arg);
        } else if (const auto move = kMoves.find(cmd); move != kMoves.end()) {
            double value;
            if (!parse_number(arg, value)) return fail(error, "\"" + arg + "\" after \"" + cmd + "\" is not a number");
            body->push_back({move->second.first, move->second.second, value});
        } else {
            return fail(error, "unknown command \"" + cmd + "\"");
        }
    }
    for (std::size_t r = 0; r < program.rules.size(); ++r)
        for (const Alternative& a : program.rules[r])
            if (a.body.empty()) return fail(error, "rule \"" + program.names[r] + "\" has no commands");
    for (const auto& [index, name] : calls)
        if (program.rules[index].empty()) return fail(error, "no rule is named \"" + name + "\"");
    return true;
}

Affine move_of(const Command& c) {
    Affine a;
    if (c.op == Op::translate) {
        a.m[c.axis][3] = c.value;
    } else if (c.op == Op::scale) {
        a.m[c.axis][c.axis] = c.value;
    } else {
        // The two axes after the turning axis, in cyclic order, span the plane of rotation. For
        // rz, axis 2 gives i = 0 and j = 1, so 90 degrees takes x to y.
        const double r = c.value * kPi / 180, cs = std::cos(r), sn = std::sin(r);
        const int i = (c.axis + 1) % 3, j = (c.axis + 2) % 3;
        a.m[i][i] = cs;
        a.m[i][j] = -sn;
        a.m[j][i] = sn;
        a.m[j][j] = cs;
    }
    return a;
}

// Copied into each called rule, ring included: a rule can connect to a tube its caller drew, while
// tubes drawn inside the rule leave the caller's ring unchanged.
struct Turtle {
    Affine frame;
    std::int64_t ring = -1; // first point of the last tube's end ring
};

// Holds references to the program and the mesh, so both must outlive it.
class Grower {
public:
    Grower(const Program& p, int slices, int max_depth, Mesh& out) : p_(p), slices_(slices), depth_(max_depth), out_(out) {}

    // Runs the commands with a stack of its own instead of C++ recursion, so a large max_depth
    // uses heap and not the thread's stack. Each pass either pops a finished frame or runs one
    // command of the top frame.
    bool run(std::string* error) {
        struct Frame {
            const std::vector<Command>* body;
            std::size_t pc;
            Turtle turtle;
        };
        std::vector<Frame> stack;
        stack.push_back({&p_.start, 0, Turtle{}});
        std::uint64_t steps = 0;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.pc == f.body->size()) {
                stack.pop_back();
                continue;
            }
            if (++steps > kMaxSteps) return fail(error, "the program runs past its step limit");
            // pc moves on before the command runs, so that after a call the caller resumes at the
            // command behind it.
            const Command& c = (*f.body)[f.pc++];
            switch (c.op) {
            case Op::translate:
            case Op::rotate:
            case Op::scale: f.turtle.frame = f.turtle.frame.then(move_of(c)); break;
            case Op::tube:
                if (!room(2)) return fail(error, "the mesh grows past 2^24 points");
                f.turtle.ring = tube(f.turtle);
                break;
            case Op::connect:
                if (f.turtle.ring < 0) return fail(error, "\"shape connect\" comes before any tube");
                if (!room(2)) return fail(error, "the mesh grows past 2^24 points");
                f.turtle.ring = connect(f.turtle);
                break;
            case Op::call:
                // The start is the first frame, so with max_depth 1 a call from the start runs
                // (size 1) and a call inside that rule is skipped (size 2). A skipped call makes
                // no draw, so it does not shift later choices.
                if (int(stack.size()) > depth_) break; // deeper than allowed: nothing happens
                // push_back may move the frames and leave f dangling, so the turtle is copied out
                // first and f is not used afterwards.
                const Turtle copy = f.turtle;
                stack.push_back({&draw(p_.rules[c.rule]).body, 0, copy});
                break;
            }
        }
        return true;
    }

private:
    // Asked before anything is added, so the mesh stays within the limit and its indices fit 32
    // bits. Both shapes need two rings, as connect copies its starting ring.
    bool room(int rings) const { return out_.npoints() + std::size_t(rings) * slices_ <= kMaxPoints; }

    const Alternative& draw(const std::vector<Alternative>& alternatives) {
        std::uint64_t total = 0;
        for (const Alternative& a : alternatives) total += a.weight;
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the high bits because the low bits of such a generator repeat with short periods.
        // With weights 3 and 1 the total is 4: picks 0 to 2 take the first alternative, 3 takes
        // the second. A rule with one alternative still advances the state.
        std::uint64_t pick = (state_ >> 33) % total;
        for (const Alternative& a : alternatives) {
            if (pick < a.weight) return a;
            pick -= a.weight;
        }
        return alternatives.back();
    }

    // A ring of unit radius at height z of the turtle's frame.
    std::int64_t ring(const Turtle& t, double z) {
        const auto first = std::int64_t(out_.npoints());
        for (int j = 0; j < slices_; ++j) {
            const double a = 2 * kPi * j / slices_;
            add_point(out_, t.frame.apply({std::cos(a), std::sin(a), z}));
        }
        return first;
    }

    // Quads between two rings, wound outwards for a frame that keeps handedness.
    void band(std::int64_t lower, std::int64_t upper) {
        for (int j = 0; j < slices_; ++j) {
            // The ring stores no duplicate seam point, so the last quad wraps to the first. With 3
            // slices, lower 0 and upper 3, j = 2 gives triangles 2, 0, 5 and 0, 3, 5.
            const int k = (j + 1) % slices_;
            const auto a = std::uint32_t(lower + j), b = std::uint32_t(lower + k);
            const auto c = std::uint32_t(upper + j), d = std::uint32_t(upper + k);
            out_.triangles.insert(out_.triangles.end(), {a, b, c, b, d, c});
        }
    }

    std::int64_t tube(const Turtle& t) {
        const std::int64_t lower = ring(t, 0);
        const std::int64_t upper = ring(t, 1);
        band(lower, upper);
        return upper;
    }

    // The band owns a copy of the ring it starts from: normals are averaged
    // over one band only, so a band that folds back (a connect at the height
    // of the tube before it makes a flat ring) keeps normals on its own side.
    std::int64_t connect(const Turtle& t) {
        const auto lower = std::int64_t(out_.npoints());
        for (int j = 0; j < slices_; ++j) add_point(out_, point(out_, std::size_t(t.ring + j)));
        const std::int64_t upper = ring(t, 0);
        band(lower, upper);
        return upper;
    }

    const Program& p_;
    int slices_;
    int depth_;
    Mesh& out_;
    std::uint64_t state_ = 0x853C49E6748FEA9Bull; // the same draws at every build
};

} // namespace

bool create_lsystem(const char* program, int slices, int max_depth, Mesh& out, std::string* error) {
    // Cleared before any check, so a failed build leaves an empty mesh and no remains of an
    // earlier one. An empty program succeeds with an empty mesh.
    out = Mesh{};
    if (!program) return fail(error, "no program text");
    if (slices < 3) return fail(error, "slices must be 3 or more");
    if (max_depth < 1) return fail(error, "the maximum depth must be 1 or more");
    Program parsed;
    if (!parse_program(program, parsed, error)) return false;
    Mesh grown;
    if (!Grower(parsed, slices, max_depth, grown).run(error)) return false;
    compute_normals(grown);
    out = std::move(grown);
    return true;
}

} // namespace qvk::shapes

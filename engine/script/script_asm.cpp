// Script assembler and disassembler. Operand slots are 5 bytes: kind byte and int32 little-endian.
#include "engine/script/script_asm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Operand signatures, one letter per slot:
// R register (raw), V value, A address, N number, S string index, P push slot, X any slot.
struct OpInfo {
    int opcode;
    const char* name;
    // The length of this string is the operand count, so an instruction takes 1 + 5 * strlen(sig)
    // bytes: "jeq" with "RVA" is 16 bytes, "ret" with "" is one. Assembler and disassembler both
    // size instructions this way.
    const char* sig;
};

// One table serves both directions. Changing a signature changes the instruction's length, and
// images assembled before would decode differently from that point on. The "game" form in
// parse_line relies on opcode 1 being exec and 3 to 6 being push1 to push4. It is tested before
// this table, so an entry named "game" could not be reached.
const OpInfo kOps[] = {
    {1, "exec", "N"},           {2, "push_addr", "A"},        {3, "push1", "P"},
    {4, "push2", "PP"},         {5, "push3", "PPP"},          {6, "push4", "PPPP"},
    {7, "pop", "R"},            {9, "trace", "S"},            {10, "tracereg", "N"},
    {11, "nop1", "X"},          {12, "dlgreg", "N"},          {13, "ret", ""},
    {14, "wait", "V"},          {15, "wait_skippable", "V"},  {16, "set_interrupt", "A"},
    {17, "jmp", "A"},           {18, "jeq", "RVA"},           {19, "jne", "RVA"},
    {20, "jlt", "RVA"},         {21, "jle", "RVA"},           {22, "jgt", "RVA"},
    {23, "jge", "RVA"},         {24, "switch", "RAAAA"},      {25, "call", "A"},
    {26, "jeq2", "RVRVA"},      {27, "jin", "VRVA"},          {28, "jout", "VRVA"},
    {29, "jne2", "RVRVA"},      {30, "jbit", "RVVA"},         {31, "nop2", "XX"},
    {32, "switch_call", "RAAAA"}, {33, "thread_exists", "VR"}, {34, "fork", "VAV"},
    {35, "start_script", "VSVV"}, {36, "kill", "V"},          {37, "thread_flags", "VV"},
    {38, "call_script", "SV"},  {39, "ar", "VVV"},            {40, "mov", "RV"},
    {41, "add", "RV"},          {42, "sub", "RV"},            {43, "mul", "RV"},
    {44, "div", "RV"},          {45, "mod", "RV"},            {46, "add3", "RVV"},
    {47, "add_max", "RVV"},     {48, "sub_min", "RVV"},       {49, "add_mod", "RVV"},
    {50, "clamp", "RVV"},       {51, "abs", "RV"},            {52, "or", "RV"},
    {53, "and", "RV"},          {54, "xor", "RV"},            {55, "not", "RV"},
    {56, "shl", "RV"},          {57, "shr", "RV"},            {58, "rand", "R"},
    {59, "sin", "VR"},          {60, "cos", "VR"},            {62, "permille", "VVR"},
};

// Null for a number without an entry, such as 8 or 61; the disassembler then writes the byte as
// data.
const OpInfo* op_by_code(int code)
{
    for (const OpInfo& o : kOps)
        if (o.opcode == code) return &o;
    return nullptr;
}

// The match is exact and case-sensitive.
const OpInfo* op_by_name(const std::string& name)
{
    for (const OpInfo& o : kOps)
        if (name == o.name) return &o;
    return nullptr;
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four bytes that must already exist in the vector; used to patch label operands and
// header fields whose values are known late.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The casts matter: the cctype functions are undefined for negative char values, which bytes above
// 0x7F can be. The dot is accepted so that directives such as .byte read as one word.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Accepts an optional sign, then decimal or 0x digits, over the whole string. The range is
// -2147483648 to 4294967295, so a 32-bit pattern may be written signed or unsigned: -1 and
// 0xFFFFFFFF end up as the same four bytes.
bool parse_int(const std::string& s, int64_t& v)
{
    if (s.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return false;
    int base = 10;
    // At least one character must follow the prefix; a bare "0x" stays in base 10 and fails on the
    // x.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    int64_t r = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        r = r * base + d;
        // Testing after every digit keeps r far below the int64 limit however long the number is.
        if (r > 0xFFFFFFFFll) return false;
    }
    v = neg ? -r : r;
    return v >= INT32_MIN;
}

// One parsed operand.
struct Operand {
    enum Type { INT, REG, LABEL, STRING, EXPLICIT } type = INT;
    int64_t value = 0;  // INT, REG, EXPLICIT value
    int kind = 0;       // EXPLICIT kind
    std::string text;     // LABEL name
    std::string key;      // STRING: the text as the source wrote it, escapes resolved, untranslated, unencoded
    std::string written;  // STRING: the text between the quotes as written
};

class Assembler {
public:
    Assembler(const ScriptIncludeReader* include, const ScriptTextTranslator* translate, const ScriptTextEncoder* encode)
        : include_(include), translate_(translate), encode_(encode)
    {
    }
    bool run(const std::string& src, std::vector<uint8_t>& image, std::string& error);
    // Names given before the source, as if by .equ lines at its top.
    void define(const std::map<std::string, int64_t>& constants) { constants_.insert(constants.begin(), constants.end()); }

private:
    bool fail(const std::string& msg)
    {
        if (err_.empty()) err_ = file_ + "line " + std::to_string(line_) + ": " + msg;
        return false;
    }
    bool run_lines(const std::string& src);
    bool include_file(const std::string& name);
    bool parse_line(const std::string& text);
    bool parse_operands(const std::string& text, size_t pos, std::vector<Operand>& out);
    bool parse_string(const std::string& text, size_t& pos, Operand& out);
    bool emit_slot(char sig, const Operand& op);
    bool emit_instruction(const OpInfo& info, const std::vector<Operand>& ops);
    int string_index(const Operand& op);
    bool stored_text(const Operand& op, std::string& out);
    bool decode_string(const std::string& body, bool encode, std::string& out);
    bool encode_run(std::string& run, bool encode, std::string& out);

    // Code bytes without the image header. Offsets in labels_ and fixups_ count from the start of
    // this vector.
    std::vector<uint8_t> code_;
    // Grows in step with keys_: index n in both is string n of the image, so an entry must be
    // added to both together.
    std::vector<std::string> strings_;
    std::vector<std::string> keys_;  // each entry's text as the source wrote it: literals name entries by it
    std::map<std::string, int32_t> labels_;
    std::map<std::string, int64_t> constants_;
    const ScriptIncludeReader* include_;
    const ScriptTextTranslator* translate_;
    const ScriptTextEncoder* encode_;
    std::string file_;  // "NAME " while an included file is read
    int depth_ = 0;
    struct Fixup {
        // Offset in code_ of the four value bytes to patch, not of the kind byte before them.
        size_t at;
        std::string label;
        int line;
    };
    std::vector<Fixup> fixups_;
    std::string err_;
    int line_ = 0;
};

// A literal names the first entry that the source wrote with the same text, so a translated script numbers
// its strings as the untranslated one does.
int Assembler::string_index(const Operand& op)
{
    for (size_t i = 0; i < strings_.size(); ++i)
        if (keys_[i] == op.key) return int(i);
    std::string text;
    // The -1 tells emit_slot to stop; the error has already been recorded. Translation and
    // encoding run only for text that has no entry yet.
    if (!stored_text(op, text)) return -1;
    strings_.push_back(text);
    keys_.push_back(op.key);
    return int(strings_.size() - 1);
}

// Appends the pending characters to out, through the encoder when encoding is asked for and one is
// set, and empties the run so the next one starts clean.
bool Assembler::encode_run(std::string& run, bool encode, std::string& out)
{
    if (run.empty()) return true;
    if (!encode || !encode_ || !*encode_) {
        out += run;
    } else {
        std::string stored;
        if (!(*encode_)(run, stored)) return fail("text cannot be stored in the script's code page: \"" + run + "\"");
        out += stored;
    }
    run.clear();
    return true;
}

// The bytes of a literal's text as written between its quotes: escapes resolved, other characters encoded.
bool Assembler::decode_string(const std::string& body, bool encode, std::string& out)
{
    std::string run;  // characters as written, encoded together up to the next escape
    // Appends to out without clearing it. It runs with encode false to make the key and with
    // encode true to make the stored bytes, so escapes mean the same in both.
    for (size_t pos = 0; pos < body.size();) {
        char c = body[pos++];
        if (c != '\\') {
            run += c;
            continue;
        }
        // Flushed before the escape is handled, to keep the order of the bytes. What an escape
        // yields goes to out directly and never passes through the encoder, so \x can give raw
        // code-page bytes.
        if (!encode_run(run, encode, out)) return false;
        // parse_string never yields a body ending in a lone backslash, so this catches text that a
        // translator returned.
        if (pos >= body.size()) return fail("unterminated string");
        char e = body[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Exactly two hex digits are taken: \x41B is the byte 0x41 followed by the letter B.
            if (pos + 2 > body.size() || !std::isxdigit(static_cast<unsigned char>(body[pos])) ||
                !std::isxdigit(static_cast<unsigned char>(body[pos + 1])))
                return fail("bad \\x escape");
            int64_t byte = 0;
            parse_int("0x" + body.substr(pos, 2), byte);
            out += char(byte);
            pos += 2;
            break;
        }
        default: return fail(std::string("unknown escape \\") + e);
        }
    }
    return encode_run(run, encode, out);
}

bool Assembler::parse_string(const std::string& t, size_t& pos, Operand& out)
{
    // On entry pos is at the opening quote, on success just past the closing one. The scan steps
    // over a backslash and the character after it together, so \" does not end the literal.
    const size_t start = ++pos;  // after the opening quote
    while (pos < t.size() && t[pos] != '"') pos += t[pos] == '\\' && pos + 1 < t.size() ? 2 : 1;
    if (pos >= t.size()) return fail("unterminated string");
    out.written = t.substr(start, pos - start);
    ++pos;  // closing quote
    return decode_string(out.written, false, out.key);
}

// The bytes a string operand stores in the table: its text in the translation's language when there is one.
bool Assembler::stored_text(const Operand& op, std::string& out)
{
    std::string written = op.written, why;
    // The translator receives the text with its escapes still unresolved and may replace it in
    // place; the result is then decoded like source text.
    if (translate_ && *translate_ && !(*translate_)(written, why)) return fail(why);
    out.clear();
    return decode_string(written, true, out);
}

// Reads comma-separated operands from pos to the end of the line or a semicolon. A semicolon
// inside quotes is text, because parse_string consumes the literal whole. The order of the tests
// below decides what a word means: explicit slot, number, register, constant, sum, then label.
bool Assembler::parse_operands(const std::string& t, size_t pos, std::vector<Operand>& out)
{
    for (;;) {
        while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
        if (pos >= t.size() || t[pos] == ';') return true;
        Operand op;
        if (t[pos] == '"') {
            op.type = Operand::STRING;
            if (!parse_string(t, pos, op)) return false;
        } else {
            size_t end = pos;
            while (end < t.size() && t[end] != ',' && t[end] != ';' && !std::isspace(static_cast<unsigned char>(t[end])))
                ++end;
            std::string w = t.substr(pos, end - pos);
            pos = end;
            size_t hash = w.find('#');
            int64_t v;
            if (hash != std::string::npos) {
                int64_t k;
                // The kind must fit one byte. For example, 16#100 gives kind 16 and value 100, and
                // emit_slot stores it without checking it against the signature.
                if (!parse_int(w.substr(0, hash), k) || k < 0 || k > 255 || !parse_int(w.substr(hash + 1), v))
                    return fail("bad explicit slot '" + w + "'");
                op.type = Operand::EXPLICIT;
                op.kind = int(k);
                op.value = v;
            } else if (parse_int(w, v)) {
                op.type = Operand::INT;
                op.value = v;
            } else if ((w.size() >= 2 && w[0] == 'r' && parse_int(w.substr(1), v) && v >= 0 && v < 16 &&
                        std::isdigit(static_cast<unsigned char>(w[1]))) ||
                       (w.size() >= 3 && w[0] == 'a' && w[1] == 'r' && std::isdigit(static_cast<unsigned char>(w[2])) &&
                        parse_int(w.substr(2), v) && v >= 0 && v < 16)) {
                // The digit test after the prefix is needed because parse_int alone would take the
                // sign in r+1. Numbers of 16 and above do not match, so r16 goes on to be read as
                // a name.
                op.type = Operand::REG;
                // Both register banks share one number range: r0 to r15 are 0 to 15 and ar0 to
                // ar15 are 16 to 31, so ar3 is stored as 19. The disassembler reverses this.
                op.value = w[0] == 'a' ? v + 16 : v;
            } else if (constants_.count(w)) {
                op.type = Operand::INT;
                // From here on a constant is an ordinary number, so it is allowed wherever a
                // number is. It must be defined before it is used: an earlier use is taken for a
                // label.
                op.value = constants_[w];
            } else if (w.find('+', 1) != std::string::npos) {
                // A sum of numbers and constants, written without spaces: VOICES+3.
                int64_t sum = 0;
                // The search starts one past a, so a leading sign stays with its term. The bound
                // includes w.size() so that a trailing plus leaves an empty last term, which is
                // rejected. With VOICES at 100, VOICES+3 has the terms 100 and 3 and gives 103.
                for (size_t a = 0; a <= w.size();) {
                    const size_t b = std::min(w.find('+', a + 1), w.size());
                    const std::string part = w.substr(a, b - a);
                    int64_t term;
                    if (parse_int(part, term)) sum += term;
                    else if (constants_.count(part)) sum += constants_[part];
                    else return fail("bad operand '" + w + "'");
                    a = b + 1;
                }
                if (sum < INT32_MIN || sum > 0xFFFFFFFFll) return fail("bad operand '" + w + "'");
                op.type = Operand::INT;
                op.value = sum;
            } else if (!w.empty() && is_ident_start(w[0])) {
                for (char c : w)
                    if (!is_ident(c)) return fail("bad operand '" + w + "'");
                // Whether the label exists is checked in run, after all lines are read, which is
                // what allows forward jumps.
                op.type = Operand::LABEL;
                op.text = w;
            } else {
                return fail("bad operand '" + w + "'");
            }
        }
        out.push_back(op);
        while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
        if (pos >= t.size() || t[pos] == ';') return true;
        if (t[pos] != ',') return fail("expected ','");
        ++pos;
    }
}

// Writes one 5-byte slot. The operand's type and the signature letter together pick the kind byte:
// 1 for a plain number, 2 for a register, 16 for a code address.
bool Assembler::emit_slot(char sig, const Operand& op)
{
    int kind = 1;
    int64_t value = op.value;
    switch (op.type) {
    case Operand::EXPLICIT: kind = op.kind; break;
    case Operand::REG:
        if (sig == 'A' || sig == 'N' || sig == 'S') return fail("a register is not allowed here");
        kind = 2;
        break;
    case Operand::INT:
        if (sig == 'R') return fail("register expected");
        // The same number means an address in an A slot and a plain value elsewhere: "jmp 6"
        // stores 16 and 6, "wait 6" stores 1 and 6.
        kind = sig == 'A' ? 16 : 1;
        break;
    case Operand::LABEL:
        if (sig == 'R' || sig == 'N' || sig == 'S') return fail("label not allowed here");
        // A push slot carries the label's offset as a plain number. Other slots that accept labels
        // mark it as an address.
        kind = (sig == 'P') ? 1 : 16;
        // The plus one skips the kind byte, which is only appended below.
        fixups_.push_back({code_.size() + 1, op.text, line_});
        value = 0;
        break;
    case Operand::STRING:
        if (sig == 'R' || sig == 'A') return fail("string not allowed here");
        // The operand becomes the string's index, stored with kind 1, so a string is also accepted
        // where a number is, for example in a push. A new literal adds a table entry here.
        value = string_index(op);
        if (value < 0) return false;
        break;
    }
    code_.push_back(uint8_t(kind));
    put32(code_, uint32_t(value));
    return true;
}

// The operand count must match the signature exactly. On failure, bytes already written stay in
// code_; that does no harm because run then produces no image.
bool Assembler::emit_instruction(const OpInfo& info, const std::vector<Operand>& ops)
{
    size_t n = std::strlen(info.sig);
    if (ops.size() != n)
        return fail(std::string(info.name) + " takes " + std::to_string(n) + " operand(s), got " +
                    std::to_string(ops.size()));
    code_.push_back(uint8_t(info.opcode));
    for (size_t i = 0; i < n; ++i)
        if (!emit_slot(info.sig[i], ops[i])) return false;
    return true;
}

// Handles one line: any number of labels, then at most one directive or instruction, then an
// optional semicolon comment. Labels go round the loop again, the rest returns.
bool Assembler::parse_line(const std::string& t)
{
    size_t pos = 0;
    for (;;) {
        while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
        if (pos >= t.size() || t[pos] == ';') return true;
        size_t end = pos;
        while (end < t.size() && is_ident(t[end])) ++end;
        if (end == pos) return fail("expected a label or an instruction");
        std::string word = t.substr(pos, end - pos);
        if (end < t.size() && t[end] == ':') {
            if (!is_ident_start(word[0]) || word[0] == '.') return fail("bad label '" + word + "'");
            if (labels_.count(word)) return fail("label '" + word + "' defined twice");
            // parse_operands looks up constants before labels, so with a shared name every
            // reference would silently become the number.
            if (constants_.count(word)) return fail("'" + word + "' is already a constant");
            // The offset of whatever is emitted next, counted from the start of the code without
            // the 48-byte header.
            labels_[word] = int32_t(code_.size());
            pos = end + 1;
            continue;
        }
        std::vector<Operand> ops;
        if (!parse_operands(t, end, ops)) return false;
        if (word == ".byte" || word == ".int") {
            for (const Operand& o : ops) {
                if (word == ".byte") {
                    // Both signed and unsigned bytes are accepted: -1 and 255 store the same byte.
                    // The data directives write raw values with no kind byte.
                    if (o.type != Operand::INT || o.value < -128 || o.value > 255) return fail("bad byte");
                    code_.push_back(uint8_t(o.value));
                } else if (o.type == Operand::INT) {
                    put32(code_, uint32_t(o.value));
                } else if (o.type == Operand::LABEL) {
                    // No kind byte precedes the value here, so the patch position is the current
                    // end, without the plus one of emit_slot.
                    fixups_.push_back({code_.size(), o.text, line_});
                    put32(code_, 0);
                } else {
                    return fail("bad int");
                }
            }
            return true;
        }
        if (word == ".slot") {
            if (ops.size() != 1) return fail(".slot takes one operand");
            // Uses the rules of a V slot: a number gets kind 1, a register 2, a label 16.
            return emit_slot('V', ops[0]);
        }
        if (word == ".equ") {
            // .equ NAME, value: a named number for the operands after it.
            if (ops.size() != 2 || ops[0].type != Operand::LABEL || ops[1].type != Operand::INT)
                return fail(".equ takes a new name and a number");
            // A name that is already a constant was read as a number by parse_operands and failed
            // the test above, so a constant never changes value, including those passed to define.
            if (labels_.count(ops[0].text)) return fail("'" + ops[0].text + "' is already a label");
            constants_[ops[0].text] = ops[1].value;
            return true;
        }
        if (word == ".include") {
            if (ops.size() != 1 || ops[0].type != Operand::STRING) return fail(".include takes a file name");
            // The key is used, not the translated text, so a translator cannot change which file
            // is read.
            return include_file(ops[0].key);
        }
        if (word == ".string") {
            if (ops.size() != 1 || ops[0].type != Operand::STRING) return fail(".string takes one string");
            std::string text;
            if (!stored_text(ops[0], text)) return false;
            strings_.push_back(text);  // always a new entry, so a listed table keeps its numbering
            keys_.push_back(ops[0].key);
            return true;
        }
        if (word == "game") {
            // Game instruction: its operands pushed in groups of four (first operand first), then exec N.
            if (ops.empty() || ops[0].type != Operand::INT || ops[0].value < 0 || ops[0].value > 255)
                return fail("game needs an opcode number 0-255");
            size_t i = 1;
            while (i < ops.size()) {
                size_t group = std::min<size_t>(4, ops.size() - i);
                // A group of 1 to 4 operands maps to opcodes 3 to 6. Six operands after the game
                // number give a push4 with the first four, a push2 with the other two, then the
                // exec.
                code_.push_back(uint8_t(2 + group));
                for (size_t k = 0; k < group; ++k)
                    if (!emit_slot('P', ops[i + k])) return false;
                i += group;
            }
            // The first 1 is the exec opcode, the second is the kind byte of a plain number; the
            // game opcode follows as the value.
            code_.push_back(1);
            code_.push_back(1);
            put32(code_, uint32_t(ops[0].value));
            return true;
        }
        const OpInfo* info = op_by_name(word);
        if (!info) return fail("unknown instruction '" + word + "'");
        return emit_instruction(*info, ops);
    }
}

bool Assembler::run_lines(const std::string& src)
{
    size_t start = 0;
    bool ok = true;
    // The bound includes src.size(), so a last line without a newline is still parsed; text that
    // ends in a newline yields one more, empty line.
    while (ok && start <= src.size()) {
        size_t nl = src.find('\n', start);
        if (nl == std::string::npos) nl = src.size();
        ++line_;
        std::string text = src.substr(start, nl - start);
        // Lets sources with CRLF line ends assemble the same.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        ok = parse_line(text);
        start = nl + 1;
    }
    return ok;
}

// Reads an included file's lines where the directive stands; errors inside it name the file.
bool Assembler::include_file(const std::string& name)
{
    std::string text;
    if (!include_ || !*include_ || !(*include_)(name, text)) return fail("cannot include \"" + name + "\"");
    // The main source is at depth 0, so eight levels of includes are possible; a file that
    // includes itself ends here instead of exhausting the stack.
    if (depth_ >= 8) return fail("includes nested too deeply");
    const std::string outer_file = file_;
    const int outer_line = line_;
    // Labels, constants and strings are shared with the including source; only the position used
    // in messages is switched.
    file_ = name + " ";
    line_ = 0;
    ++depth_;
    const bool ok = run_lines(text);
    --depth_;
    // After a failure the position is left as it is; the message was already built and fail keeps
    // the first one.
    if (ok) {
        file_ = outer_file;
        line_ = outer_line;
    }
    return ok;
}

// Reads all lines, resolves the label references, then builds the image. The members accumulate
// and are not reset, so each source needs its own Assembler. The image is written only on success
// and the error only on failure.
bool Assembler::run(const std::string& src, std::vector<uint8_t>& image, std::string& error)
{
    bool ok = run_lines(src);
    for (const Fixup& f : fixups_) {
        if (!ok) break;
        auto it = labels_.find(f.label);
        if (it == labels_.end()) {
            line_ = f.line;
            ok = fail("unknown label '" + f.label + "'");
            break;
        }
        // Replaces the zero placeholder with the label's offset.
        set32(code_, f.at, uint32_t(it->second));
    }
    if (!ok) {
        error = err_;
        return false;
    }
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (const std::string& s : strings_) {
        // Taken before the text is appended, so it is where the string starts. Strings "ab" and
        // "c" give offsets 0 and 3, 5 data bytes with the terminators, and an 8-byte table.
        offsets.push_back(uint32_t(data.size()));
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
    }
    // The layout is a 48-byte header, code, string data, then the offset table. The header holds
    // the three section sizes in bytes at 8, 12 and 16; its other bytes stay zero.
    // script_disassemble reads the same layout.
    image.assign(48, 0);
    set32(image, 8, uint32_t(code_.size()));
    set32(image, 12, uint32_t(data.size()));
    set32(image, 16, uint32_t(offsets.size() * 4));
    image.insert(image.end(), code_.begin(), code_.end());
    image.insert(image.end(), data.begin(), data.end());
    for (uint32_t o : offsets) put32(image, o);
    return true;
}

// Writes a string as a literal that decode_string turns back into the same bytes.
std::string quote(const char* s)
{
    std::string out = "\"";
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            // Always two digits, matching what the \x escape reads. Bytes from 0x7F up are escaped
            // too, so code-page text comes back byte for byte without passing through the encoder.
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

bool script_assemble(const std::string& source, std::vector<uint8_t>& image, std::string& error,
                     const ScriptIncludeReader& include, const ScriptTextTranslator& translate,
                     const ScriptTextEncoder& encode, const std::map<std::string, int64_t>& constants)
{
    // The assembler keeps pointers to the three callables, which stay valid for this call. Any of
    // them may be empty: without a translator or encoder the text is stored as written, without a
    // reader .include fails.
    Assembler a(&include, &translate, &encode);
    a.define(constants);
    return a.run(source, image, error);
}

// Gives -1 for an unknown name, and for "game" and the directives, which are not opcodes.
int script_opcode_of(const std::string& name)
{
    const OpInfo* o = op_by_name(name);
    return o ? o->opcode : -1;
}

bool script_disassemble(const uint8_t* image, size_t size, std::string& out, std::string& error)
{
    if (!image || size < 48) {
        error = "image shorter than its 48-byte header";
        return false;
    }
    int64_t code_size = int32_t(get32(image + 8)), data_size = int32_t(get32(image + 12)),
            table_size = int32_t(get32(image + 16));
    const uint8_t* code = image + 48;
    int64_t body = int64_t(size) - 48;
    // The sizes are read as signed 32-bit values and added in 64 bits, so the sum cannot overflow.
    // Bytes after the three sections are tolerated.
    if (code_size < 0 || data_size < 0 || table_size < 0 || code_size + data_size + table_size > body) {
        error = "header sizes do not fit the image";
        return false;
    }
    int count = int(table_size / 4);
    // Null for an index outside the table, an offset outside the string data, or a text with no
    // terminator before the data ends. Callers can thus treat a non-null result as a C string.
    auto string_at = [&](int64_t n) -> const char* {
        if (n < 0 || n >= count) return nullptr;
        int32_t off = int32_t(get32(code + code_size + data_size + n * 4));
        if (off < 0 || off >= data_size) return nullptr;
        const uint8_t* s = code + code_size + off;
        if (!std::memchr(s, 0, size_t(data_size - off))) return nullptr;
        return reinterpret_cast<const char*>(s);
    };

    // Pass 1: instruction boundaries and jump targets.
    std::set<int64_t> starts, targets;
    // This walk must advance exactly as the output loop below does, or labels would be looked up
    // at offsets that loop never visits.
    for (int64_t pc = 0; pc < code_size;) {
        starts.insert(pc);
        const OpInfo* info = op_by_code(code[pc]);
        int64_t n = info ? int64_t(std::strlen(info->sig)) : 0;
        // An unknown opcode, or one whose operands would run past the code, counts as a single
        // data byte and decoding resumes at the next.
        if (!info || pc + 1 + 5 * n > code_size) {
            ++pc;
            continue;
        }
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t* s = code + pc + 1 + 5 * i;
            char sig = info->sig[i];
            // Only slots marked as addresses are targets. A label assembled into a push slot has
            // kind 1 and cannot be told from a number, so it comes out as one.
            if ((sig == 'A' && s[0] == 16) || ((sig == 'V' || sig == 'X') && s[0] == 16))
                targets.insert(int32_t(get32(s + 1)));
        }
        pc += 1 + 5 * n;
    }
    auto label = [&](int64_t v) { return "L" + std::to_string(v); };
    // A target inside an instruction, or at the very end of the code, has no line to carry a
    // label; it is printed as a number instead.
    auto is_label = [&](int64_t v) { return targets.count(v) && starts.count(v); };

    char buf[64];
    out = "; code " + std::to_string(code_size) + " bytes, " + std::to_string(count) + " strings\n";
    for (int i = 0; i < count; ++i) {
        const char* s = string_at(i);
        // The whole table is listed first and in order, so reassembling gives each string its old
        // index. An unreadable entry becomes an empty string to keep the later ones from shifting.
        out += s ? ".string " + quote(s) + "\n" : ".string \"\"  ; entry " + std::to_string(i) + " lies outside the string data\n";
    }
    for (int64_t pc = 0; pc < code_size;) {
        if (is_label(pc)) out += label(pc) + ":\n";
        const OpInfo* info = op_by_code(code[pc]);
        int64_t n = info ? int64_t(std::strlen(info->sig)) : 0;
        if (!info || pc + 1 + 5 * n > code_size) {
            // Raw bytes keep the code length, so the offsets after them still hold.
            std::snprintf(buf, sizeof(buf), "    .byte %u\n", code[pc]);
            out += buf;
            ++pc;
            continue;
        }
        out += "    ";
        out += info->name;
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t* s = code + pc + 1 + 5 * i;
            uint8_t kind = s[0];
            int32_t v = int32_t(get32(s + 1));
            char sig = info->sig[i];
            std::string text;
            // Each slot is printed in its short form only when emit_slot would turn that form back
            // into the same kind and value; otherwise text stays empty.
            bool reg_ok = kind == 2 && v >= 0 && v < 32;
            std::string reg_name = v < 16 ? "r" + std::to_string(v) : "ar" + std::to_string(v - 16);
            if (sig == 'R' || sig == 'V' || sig == 'P' || sig == 'X') {
                if (reg_ok) text = reg_name;
                else if (kind == 1 && sig != 'R') text = std::to_string(v);
                else if (kind == 16 && sig != 'R' && sig != 'P' && is_label(v)) text = label(v);
            } else if (sig == 'A') {
                // A plain number is enough even without a label, because the assembler gives
                // numbers in an A slot kind 16.
                if (kind == 16) text = is_label(v) ? label(v) : std::to_string(v);
            } else if (sig == 'N') {
                if (kind == 1) text = std::to_string(v);
            } else if (sig == 'S') {
                const char* str = kind == 1 ? string_at(v) : nullptr;
                // A literal names the first table entry with that text; keep the number when it would not.
                if (str) {
                    int first = v;
                    for (int k = 0; k < count; ++k) {
                        const char* o = string_at(k);
                        if (o && !std::strcmp(o, str)) {
                            first = k;
                            break;
                        }
                    }
                    // If entries 0 and 2 hold the same text, an operand with index 2 must not be
                    // printed as a literal, since it would reassemble as 0; it becomes 1#2.
                    if (first == v) text = quote(str);
                }
            }
            // The explicit form can hold any kind and value, for example a register number above
            // 31 or an address in a push slot.
            if (text.empty()) text = std::to_string(kind) + "#" + std::to_string(v);
            out += (i ? ", " : " ") + text;
        }
        out += "\n";
        pc += 1 + 5 * n;
    }
    return true;
}

// Feed text made safe for the page: the tags kept, the entities checked,
// the bounds, and the highlighting of matched terms.
#include "FeedMarkup.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "PageLinks.h"
#include "standalones.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// The page view draws what "<mark>" holds highlighted.
constexpr std::string_view kMarkOpen = "<mark>";
constexpr std::string_view kMarkClose = "</mark>";

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Length of a well-formed entity at text[0] ("&amp;", "&#233;", "&#xE9;"), or
// 0; numeric, its character goes to numeric. Numeric ones must name a
// printable character: the HTML view drops the whole page on a code point
// out of range.
size_t EntityLength(std::string_view text, char32_t* numeric = nullptr) {
    size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t start = i;
        unsigned long value = 0;
        while (i < text.size() && i - start < 8) {
            const char c = AsciiLower(text[i]);
            int digit;
            if (IsAsciiDigit(c)) digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            ++i;
        }
        if (i == start || i >= text.size() || text[i] != ';') return 0;
        const bool printable = (value >= 0x20 && value < 0x7F) || value == 0x09 ||
                               (value >= 0xA0 && value <= 0x10FFFF &&
                                !(value >= 0xD800 && value <= 0xDFFF));
        if (printable && numeric) *numeric = static_cast<char32_t>(value);
        return printable ? i + 1 : 0;
    }
    const size_t start = i;
    while (i < text.size() && i - start < 32 && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i == start || !IsAsciiAlpha(text[start]) || i >= text.size() || text[i] != ';') return 0;
    return i + 1;
}

// Appends text with the entities markup is made of decoded: "&lt;", "&gt;",
// "&amp;", "&quot;", "&apos;" and the numeric ones; other named entities
// mean the same decoded or not and stay as written. origin, when given,
// gets where each byte appended came from in text, and text's size last.
void DecodeEntities(std::string_view text, std::string& out, std::vector<uint32_t>* origin) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (size_t i = 0; i < text.size();) {
        const size_t before = out.size();
        size_t n = 1;
        char32_t numeric = 0;
        if (text[i] == '&' && (n = EntityLength(text.substr(i), &numeric)) > 0) {
            const std::string_view name = text.substr(i + 1, n - 2);
            const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                            [&](const auto& e) { return e.first == name; });
            if (numeric != 0) AppendUtf8(out, numeric);
            else if (named != std::end(kNamed)) out.push_back(named->second);
            else out.append(text.substr(i, n));
        } else {
            n = 1;
            out.push_back(text[i]);
        }
        if (origin) origin->insert(origin->end(), out.size() - before, static_cast<uint32_t>(i));
        i += n;
    }
    if (origin) origin->push_back(static_cast<uint32_t>(text.size()));
}

// The text markup is made from: a feed's text as stored, or that text with
// one level of entities decoded, where origin tells for each byte where it
// came from in the text as stored (and its size after the last).
struct Source {
    std::string_view text;
    const std::vector<uint32_t>* origin = nullptr;
    size_t Stored(size_t at) const { return origin ? (*origin)[at] : at; }
};

// The markup being made, and the highlighting in it: a highlight opens and
// closes around text only, so a tag never falls inside one.
class MarkupWriter {
public:
    MarkupWriter(std::string& out, Highlights* highlights) : out(out), highlights(highlights) {
        if (highlights) highlights->shown.clear();
    }

    // Shown text made from the bytes [from, to) of the text as stored;
    // highlighted when they lie in one wanted span.
    void Text(std::string_view markup, size_t from, size_t to) {
        const bool marked = Wanted(from, to);
        if (marked != markOpen) {
            out += marked ? kMarkOpen : kMarkClose;
            markOpen = marked;
        }
        out += markup;
        if (!marked) return;
        auto& shown = highlights->shown;
        if (!shown.empty() && shown.back().end >= from) shown.back().end = std::max(shown.back().end, to);
        else shown.push_back({from, to});
    }
    // Shown text no highlight reaches: an image's alt text, the ellipsis.
    void Unmarked(std::string_view markup) {
        CloseMark();
        out += markup;
    }
    void Tag(std::string_view markup) {
        CloseMark();
        out += markup;
    }
    void CloseMark() {
        if (markOpen) out += kMarkClose;
        markOpen = false;
    }
    size_t Size() const { return out.size(); }

private:
    // Text arrives in the order of the text as stored.
    bool Wanted(size_t from, size_t to) {
        if (!highlights) return false;
        const std::vector<TextSpan>& wanted = highlights->wanted;
        while (next < wanted.size() && wanted[next].end <= from) ++next;
        return next < wanted.size() && wanted[next].begin <= from && to <= wanted[next].end;
    }

    std::string& out;
    Highlights* highlights;
    size_t next = 0;
    bool markOpen = false;
};

// Shows the character at source.text[at] as text and moves at past it:
// "<", ">" and a "&" that starts no well-formed entity are escaped, an
// entity is kept whole. marked: whether a highlight may reach it.
void ShowCharacter(MarkupWriter& w, const Source& source, size_t& at, bool marked = true) {
    const std::string_view s = source.text;
    size_t n = 1;
    std::string_view markup;
    if (s[at] == '<') {
        markup = "&lt;";
    } else if (s[at] == '>') {
        markup = "&gt;";
    } else if (s[at] == '&') {
        n = EntityLength(s.substr(at));
        if (n == 0) {
            n = 1;
            markup = "&amp;";
        } else {
            markup = s.substr(at, n);
        }
    } else {
        char32_t cp = 0;
        n = std::max<size_t>(1, DecodeUtf8(s, at, cp));
        markup = s.substr(at, n);
    }
    if (marked) w.Text(markup, source.Stored(at), source.Stored(at + n));
    else w.Unmarked(markup);
    at += n;
}

// --- Titles -------------------------------------------------------------

// Inline formatting that feeds use in titles and the HTML view draws. "br" is
// the one empty element.
const std::string_view kInlineTags[] = {"b", "big", "cite", "code", "del", "em", "i", "kbd",
                                        "samp", "small", "strike", "strong", "sub", "sup",
                                        "tt", "u"};

bool IsInlineTag(std::string_view name) {
    return std::find(std::begin(kInlineTags), std::end(kInlineTags), name) != std::end(kInlineTags);
}

struct PlainTag {
    std::string name;  // lower-case
    bool closing = false;
    size_t length = 0;  // bytes from "<" to ">" inclusive
};

// Reads "<name>", "</name>", "<name/>" or "<name />" at text[0]; no attributes.
bool ReadPlainTag(std::string_view text, PlainTag& tag) {
    tag.closing = false;
    size_t i = 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t start = i;
    while (i < text.size() && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i == start || i - start > 10) return false;
    tag.name.clear();
    for (size_t k = start; k < i; ++k) tag.name.push_back(AsciiLower(text[k]));
    while (i < text.size() && IsTrimSpace(text[i])) ++i;
    if (!tag.closing && i < text.size() && text[i] == '/') ++i;
    if (i >= text.size() || text[i] != '>') return false;
    tag.length = i + 1;
    return true;
}

// --- Descriptions -------------------------------------------------------

enum class Action {
    Keep,   // an inline tag, kept
    Block,  // a paragraph or quote: closes an open paragraph
    List,   // "ul", "ol"
    Item,   // "li", inside a list only
    Break,  // "br"
    Link,   // "a" with a target the desktop may open
    Image,  // its alt text
    Hide,   // shows nothing up to its end tag
    Drop,   // the tag goes, what it holds stays
};

struct Element {
    std::string_view name;
    Action action;
    std::string_view as;  // the tag written for it
};

// The elements the page knows by name; any other tag is dropped too, but
// only these make a description read as escaped markup.
const Element kElements[] = {
    {"b", Action::Keep, "b"}, {"big", Action::Keep, "big"}, {"cite", Action::Keep, "cite"},
    {"code", Action::Keep, "code"}, {"del", Action::Keep, "del"}, {"em", Action::Keep, "em"},
    {"i", Action::Keep, "i"}, {"kbd", Action::Keep, "kbd"}, {"samp", Action::Keep, "samp"},
    {"small", Action::Keep, "small"}, {"strike", Action::Keep, "strike"},
    {"strong", Action::Keep, "strong"}, {"sub", Action::Keep, "sub"}, {"sup", Action::Keep, "sup"},
    {"tt", Action::Keep, "tt"}, {"u", Action::Keep, "u"}, {"s", Action::Keep, "strike"},
    {"ins", Action::Keep, "u"}, {"var", Action::Keep, "i"}, {"dfn", Action::Keep, "i"},
    {"p", Action::Block, "p"}, {"blockquote", Action::Block, "blockquote"},
    {"div", Action::Block, "p"}, {"pre", Action::Block, "p"}, {"h1", Action::Block, "p"},
    {"h2", Action::Block, "p"}, {"h3", Action::Block, "p"}, {"h4", Action::Block, "p"},
    {"h5", Action::Block, "p"}, {"h6", Action::Block, "p"}, {"section", Action::Block, "p"},
    {"article", Action::Block, "p"}, {"header", Action::Block, "p"}, {"footer", Action::Block, "p"},
    {"figure", Action::Block, "p"}, {"figcaption", Action::Block, "p"},
    {"address", Action::Block, "p"}, {"center", Action::Block, "p"}, {"dt", Action::Block, "p"},
    {"dd", Action::Block, "p"},
    {"ul", Action::List, "ul"}, {"ol", Action::List, "ol"}, {"li", Action::Item, "li"},
    {"br", Action::Break, "br"}, {"hr", Action::Break, "br"},
    {"a", Action::Link, "a"}, {"img", Action::Image, ""},
    {"script", Action::Hide, ""}, {"style", Action::Hide, ""}, {"iframe", Action::Hide, ""},
    {"frameset", Action::Hide, ""}, {"object", Action::Hide, ""}, {"applet", Action::Hide, ""},
    {"noscript", Action::Hide, ""}, {"template", Action::Hide, ""}, {"svg", Action::Hide, ""},
    {"audio", Action::Hide, ""}, {"video", Action::Hide, ""}, {"canvas", Action::Hide, ""},
    {"select", Action::Hide, ""}, {"textarea", Action::Hide, ""}, {"head", Action::Hide, ""},
    {"title", Action::Hide, ""}, {"noembed", Action::Hide, ""}, {"noframes", Action::Hide, ""},
    {"xmp", Action::Hide, ""},
    {"span", Action::Drop, ""}, {"font", Action::Drop, ""}, {"table", Action::Drop, ""},
    {"tr", Action::Drop, ""}, {"td", Action::Drop, ""}, {"th", Action::Drop, ""},
    {"tbody", Action::Drop, ""}, {"html", Action::Drop, ""}, {"body", Action::Drop, ""},
    {"link", Action::Drop, ""}, {"meta", Action::Drop, ""}, {"base", Action::Drop, ""},
    {"frame", Action::Drop, ""}, {"embed", Action::Drop, ""}, {"source", Action::Drop, ""},
    {"input", Action::Drop, ""}, {"form", Action::Drop, ""}, {"abbr", Action::Drop, ""},
    {"q", Action::Drop, ""}, {"mark", Action::Drop, ""}, {"dl", Action::Drop, ""},
};

const Element* FindElement(std::string_view name) {
    for (const Element& e : kElements)
        if (e.name == name) return &e;
    return nullptr;
}

// A tag's bytes are read this far at most: a longer one is text.
constexpr size_t kMaxTagBytes = 8192;

struct HtmlTag {
    std::string name;  // lower-case
    bool closing = false;
    bool selfClosing = false;
    bool valuesOnly = true;  // every attribute has a value
    size_t length = 0;       // bytes from "<" to ">" inclusive
    std::string_view href;   // as written, entities and all
    std::string_view alt;
};

// Reads a tag with its attributes at text[0] ("<"); read gets how many
// bytes were looked at, whether or not it was a tag.
bool ReadTag(std::string_view text, HtmlTag& tag, size_t& read) {
    tag = HtmlTag();
    const size_t limit = std::min(text.size(), kMaxTagBytes);
    size_t i = 1;
    auto done = [&](bool ok) {
        read = i;
        return ok;
    };
    if (i < limit && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    if (i >= limit || !IsAsciiAlpha(text[i])) return done(false);
    const size_t start = i;
    while (i < limit && i - start <= 32 &&
           (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]) || text[i] == '-' || text[i] == ':'))
        ++i;
    if (i - start > 32) return done(false);
    for (size_t k = start; k < i; ++k) tag.name.push_back(AsciiLower(text[k]));
    for (;;) {
        while (i < limit && (IsTrimSpace(text[i]) || (text[i] == '/' && i + 1 < limit && text[i + 1] != '>')))
            ++i;
        if (i >= limit) return done(false);
        if (text[i] == '>') {
            tag.length = ++i;
            return done(true);
        }
        if (text[i] == '/') {
            tag.selfClosing = true;
            i += 2;
            tag.length = i;
            return done(true);
        }
        const size_t nameStart = i++;  // a name may begin with "="
        while (i < limit && !IsTrimSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=')
            ++i;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        while (i < limit && IsTrimSpace(text[i])) ++i;
        std::string_view value;
        if (i < limit && text[i] == '=') {
            ++i;
            while (i < limit && IsTrimSpace(text[i])) ++i;
            if (i >= limit) return done(false);
            if (text[i] == '"' || text[i] == '\'') {
                const char quote = text[i++];
                const size_t valueStart = i;
                while (i < limit && text[i] != quote) ++i;
                if (i >= limit) return done(false);
                value = text.substr(valueStart, i++ - valueStart);
            } else {
                const size_t valueStart = i;
                while (i < limit && !IsTrimSpace(text[i]) && text[i] != '>') ++i;
                value = text.substr(valueStart, i - valueStart);
            }
        } else {
            tag.valuesOnly = false;
        }
        if (EqualsIgnoringAsciiCase(name, "href") && tag.href.empty()) tag.href = value;
        if (EqualsIgnoringAsciiCase(name, "alt") && tag.alt.empty()) tag.alt = value;
    }
}

// Bytes that reading tags may look at per description, four times what is
// read of it: "<a x<a x<a x..." would otherwise read the same bytes once
// per "<". Past it, every "<" is text.
constexpr size_t kTagReadBudget = 4 * kMaxDescriptionRead;

// Whether text is escaped markup: a tag of a known element written with
// entities, as a feed that escaped its HTML twice sends it, and none written
// as a tag. Attributes without a value do not count, so "n &lt;p where m
// &gt; q" stays text.
bool IsEscapedMarkup(const Source& decoded) {
    const std::string_view s = decoded.text;
    bool escaped = false;
    size_t budget = kTagReadBudget;
    for (size_t at = s.find('<'); at != std::string_view::npos && budget > 0; at = s.find('<', at + 1)) {
        HtmlTag tag;
        size_t read = 0;
        const bool isTag = ReadTag(s.substr(at), tag, read) && tag.valuesOnly && FindElement(tag.name);
        budget -= std::min(budget, read);
        if (!isTag) continue;
        if (decoded.Stored(at + 1) - decoded.Stored(at) == 1) return false;  // written as "<"
        escaped = true;
    }
    return escaped;
}

// Makes the markup of one description.
class DescriptionMarkup {
public:
    DescriptionMarkup(std::string& out, const Source& source, Highlights* highlights)
        : w(out, highlights), source(source), s(source.text), start(out.size()) {}

    // more: the description goes on beyond the source.
    void Run(bool more) {
        bool cut = false;
        size_t i = 0;
        while (i < s.size() && !cut) {
            if (w.Size() - start >= kMaxDescriptionMarkup) {
                cut = true;
            } else if (s[i] == '<' && Markup(i)) {
                continue;
            } else if (shown == kMaxDescriptionShown) {
                cut = true;
            } else {
                if (!IsTrimSpace(s[i])) breaks = 0;
                ShowCharacter(w, source, i);
                ++shown;
            }
        }
        if (cut || more) w.Unmarked(kEllipsis);
        w.CloseMark();
        CloseTo(0);
    }

private:
    struct Open {
        std::string_view name;  // the element's, as in kElements
        std::string_view as;
    };

    // Handles the markup that starts at s[i] ("<") and moves i past it;
    // false when it is no markup but text.
    bool Markup(size_t& i) {
        const std::string_view rest = s.substr(i);
        if (StartsWith(rest, "<!--")) {
            i = After(i + 4, "-->");
            return true;
        }
        if (StartsWith(rest, "<![CDATA[")) {
            // Its text is text, as the feed meant it.
            const size_t end = std::min(s.find("]]>", i + 9), s.size());
            for (size_t k = i + 9; k < end && shown < kMaxDescriptionShown;) {
                ShowCharacter(w, source, k);
                ++shown;
            }
            i = shown < kMaxDescriptionShown ? std::min(end + 3, s.size()) : end;
            return true;
        }
        if (StartsWith(rest, "<!") || StartsWith(rest, "<?")) {
            i = After(i + 2, ">");
            return true;
        }
        if (budget == 0) return false;
        HtmlTag tag;
        size_t read = 0;
        const bool isTag = ReadTag(rest, tag, read);
        budget -= std::min(budget, read);
        if (!isTag) return false;
        i += tag.length;
        const Element* element = FindElement(tag.name);
        const Action action = element ? element->action : Action::Drop;
        if (tag.closing) {
            if (element) Close(element->name);
        } else if (action == Action::Hide) {
            if (!tag.selfClosing) i = AfterEndTag(i, element->name);
        } else if (action == Action::Image) {
            // Only the alt text, in brackets: nothing is loaded.
            if (!tag.alt.empty()) {
                const Source alt{tag.alt};
                w.Unmarked("[");
                for (size_t k = 0; k < tag.alt.size() && shown < kMaxDescriptionShown; ++shown)
                    ShowCharacter(w, alt, k, false);
                w.Unmarked("]");
            }
        } else if (action == Action::Break) {
            // No more than one blank line at a time.
            if (breaks < 2 && Count()) {
                w.Tag("<br>");
                ++breaks;
            }
        } else if (action != Action::Drop) {
            OpenTag(*element, tag);
        }
        return true;
    }

    void OpenTag(const Element& element, const HtmlTag& tag) {
        const Action action = element.action;
        if (action == Action::Block || action == Action::List) CloseParagraph();
        if (action == Action::Item) {
            const size_t list = Innermost({"ul", "ol"});
            if (list == kNone) return;
            const size_t item = Innermost({"li"});
            if (item != kNone && item > list) CloseTo(item);
        }
        std::string target;
        if (action == Action::Link) {
            const size_t link = Innermost({"a"});
            if (link != kNone) CloseTo(link);
            DecodeEntities(tag.href, target, nullptr);
            if (target.size() > kMaxLinkTarget || !IsDesktopTarget(OpenedTarget(target))) return;
        }
        if (open.size() >= kMaxDescriptionTagDepth || !Count()) return;
        std::string markup = "<" + std::string(element.as);
        if (action == Action::Link) {
            markup += " href='";
            AppendAttributeValue(markup, OpenedTarget(target));
            markup += "'";
        }
        w.Tag(markup + ">");
        open.push_back({element.name, element.as});
    }

    // Counts a tag written; false once there are as many as allowed.
    bool Count() {
        if (tags == kMaxDescriptionTags) return false;
        ++tags;
        return true;
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The innermost open element written as one of names, or kNone.
    size_t Innermost(std::initializer_list<std::string_view> names) const {
        for (size_t k = open.size(); k-- > 0;)
            if (std::find(names.begin(), names.end(), open[k].as) != names.end()) return k;
        return kNone;
    }

    // A new block ends the paragraph it would otherwise sit in.
    void CloseParagraph() {
        const size_t block = Innermost({"p", "li", "ul", "ol", "blockquote"});
        if (block != kNone && open[block].as == "p") CloseTo(block);
    }

    // An end tag closes its element and everything opened inside it; one
    // with nothing open to close goes, as a browser drops it.
    void Close(std::string_view name) {
        for (size_t k = open.size(); k-- > 0;) {
            if (open[k].name == name) {
                CloseTo(k);
                return;
            }
        }
    }

    void CloseTo(size_t depth) {
        while (open.size() > depth) {
            w.Tag("</" + std::string(open.back().as) + ">");
            open.pop_back();
        }
    }

    // Just after the first end found from s[from] on, or the end of s.
    size_t After(size_t from, std::string_view end) const {
        const size_t at = s.find(end, std::min(from, s.size()));
        return at == std::string_view::npos ? s.size() : at + end.size();
    }

    // Just after the end tag of name from s[from] on (any case), or the end
    // of s: what such an element holds is never shown.
    size_t AfterEndTag(size_t from, std::string_view name) const {
        for (size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 2)) {
            const std::string_view candidate = s.substr(at + 2, name.size());
            const size_t after = at + 2 + name.size();
            if (EqualsIgnoringAsciiCase(candidate, name) &&
                (after >= s.size() || IsTrimSpace(s[after]) || s[after] == '>' || s[after] == '/'))
                return After(after, ">");
        }
        return s.size();
    }

    MarkupWriter w;
    const Source& source;
    const std::string_view s;
    const size_t start;
    std::vector<Open> open;
    size_t tags = 0;
    size_t shown = 0;   // characters
    size_t breaks = 0;  // line breaks since the last character shown
    size_t budget = kTagReadBudget;
};

}  // namespace

void AppendAttributeValue(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&#39;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
}

void AppendTitleMarkup(std::string& out, std::string_view title, Highlights* highlights) {
    MarkupWriter w(out, highlights);
    const Source source{title};
    std::vector<std::string> open;
    PlainTag tag;
    size_t tags = 0;
    bool markup = true;  // false once a bound is reached: the rest is text
    size_t i = 0;
    while (i < title.size()) {
        const char c = title[i];
        if (i >= kMaxTitleShown && !IsContinuation(c)) {
            w.Unmarked(kEllipsis);
            break;
        }
        if (markup && c == '<' && ReadPlainTag(title.substr(i), tag) &&
            (tag.name == "br" || IsInlineTag(tag.name))) {
            if (!tag.closing && (++tags > kMaxTitleTags ||
                                 (tag.name != "br" && open.size() >= kMaxTitleTagDepth))) {
                markup = false;
                continue;
            }
            i += tag.length;
            if (tag.name == "br") {
                if (!tag.closing) w.Tag("<br>");
            } else if (!tag.closing) {
                w.Tag('<' + tag.name + '>');
                open.push_back(tag.name);
            } else {
                // Close what was opened inside it too; a closing tag with no
                // opening one is dropped, as a browser does.
                const auto match = std::find(open.rbegin(), open.rend(), tag.name);
                if (match != open.rend()) {
                    const size_t keep = static_cast<size_t>(open.rend() - match) - 1;
                    while (open.size() > keep) {
                        w.Tag("</" + open.back() + '>');
                        open.pop_back();
                    }
                }
            }
        } else {
            ShowCharacter(w, source, i);
        }
    }
    // An unclosed tag must not format the rest of the page.
    w.CloseMark();
    while (!open.empty()) {
        w.Tag("</" + open.back() + '>');
        open.pop_back();
    }
}

void AppendCreatorMarkup(std::string& out, std::string_view creator, Highlights* highlights) {
    MarkupWriter w(out, highlights);
    const Source source{creator};
    size_t shown = 0;
    for (size_t i = 0; i < creator.size(); ++shown) {
        if (shown == kMaxCreatorShown) {
            w.Unmarked(kEllipsis);
            break;
        }
        ShowCharacter(w, source, i);
    }
    w.CloseMark();
}

void AppendDescriptionMarkup(std::string& out, std::string_view description,
                             Highlights* highlights) {
    // Read to a character's start: a cut character would not be UTF-8.
    size_t read = std::min(description.size(), kMaxDescriptionRead);
    while (read < description.size() && read > 0 && IsContinuation(description[read])) --read;
    const std::string_view stored = description.substr(0, read);
    Source source{stored};
    std::string decoded;
    std::vector<uint32_t> origin;
    if (stored.find("&lt;") != std::string_view::npos || stored.find("&#") != std::string_view::npos) {
        DecodeEntities(stored, decoded, &origin);
        const Source escaped{decoded, &origin};
        if (IsEscapedMarkup(escaped)) source = escaped;
    }
    DescriptionMarkup(out, source, highlights).Run(read < description.size());
}

/*
 * Keeps a terminal in memory with libvterm and gives out its cells, cursor, event counts and
 * replies in plain types. The constructor registers the callbacks with the VtermScreen itself as
 * their user pointer, which Owner turns back into the object. VtermFeed parses output, and during
 * that call the callbacks update the cursor's look, the counts and the replies. Cells and the
 * cursor's position are not mirrored here but asked of libvterm at each read.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

namespace {

// Picks the length by the code's range and puts six bits in each byte after the first. For example
// 0x20AC is below 0x10000 and takes three bytes: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, so E2 82
// AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

VtermScreen& Owner(void* user) { return *static_cast<VtermScreen*>(user); }

// Returning 1 accepts the change; on 0 libvterm would not store the new value of the property.
int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    VtermScreen& owner = Owner(user);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: owner.cursor.visible = value->boolean != 0; break;
        case VTERM_PROP_CURSORBLINK: owner.cursor.blinking = value->boolean != 0; break;
        case VTERM_PROP_CURSORSHAPE:
            // Any shape but underline and left bar counts as a block.
            owner.cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? VtermCursorShape::underline
                                 : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? VtermCursorShape::bar
                                                                                    : VtermCursorShape::block;
            break;
        case VTERM_PROP_TITLE:
        // OSC 0 sets both the icon name and the title, so it counts here more than once.
        case VTERM_PROP_ICONNAME: ++owner.events.titleChanges; break;
        case VTERM_PROP_ALTSCREEN: ++owner.events.altScreenSwitches; break;
        case VTERM_PROP_REVERSE: ++owner.events.reverseVideo; break;
        default: break;
    }
    return 1;
}

int OnBell(void* user) {
    ++Owner(user).events.bells;
    return 1;
}

// Called for a line that leaves the top of the screen; it is only counted, its cells are not kept.
int OnPushLine(int, const VTermScreenCell*, void* user) {
    ++Owner(user).events.scrolledLines;
    return 1;
}

// The fallbacks for what libvterm does not know itself. From 0.2 on a string comes in fragments,
// counted once, by its first.
int OnUnknownControl(unsigned char, void* user) {
    ++Owner(user).events.unknownSequences;
    return 1;
}

int OnUnknownCsi(const char*, const long[], int, const char*, char, void* user) {
    ++Owner(user).events.unknownSequences;
    return 1;
}

#if QUOR_VTERM_STRING_FRAGMENTS
int OnOsc(int, VTermStringFragment fragment, void* user) {
    if (fragment.initial) ++Owner(user).events.oscStrings;
    return 1;
}

int OnDcs(const char*, size_t, VTermStringFragment fragment, void* user) {
    if (fragment.initial) ++Owner(user).events.dcsStrings;
    return 1;
}
#else
int OnOsc(const char*, size_t, void* user) {
    ++Owner(user).events.oscStrings;
    return 1;
}

int OnDcs(const char*, size_t, void* user) {
    ++Owner(user).events.dcsStrings;
    return 1;
}
#endif

// Receives what the terminal would send to the program, such as a cursor report. The bytes gather
// here until VtermTakeReplies fetches them.
void OnOutput(const char* bytes, size_t length, void* user) { Owner(user).replies.append(bytes, length); }

// Filled by name, so that the fields a newer libvterm adds stay null.
VTermScreenCallbacks ScreenCallbacks() {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = OnSetTermProp;
    callbacks.bell = OnBell;
    callbacks.sb_pushline = OnPushLine;
    return callbacks;
}

#if QUOR_VTERM_STRING_FRAGMENTS  // the state's fallbacks; before, the parser's callbacks
using Fallbacks = VTermStateFallbacks;
#else
using Fallbacks = VTermParserCallbacks;
#endif

Fallbacks UnknownSequenceFallbacks() {
    Fallbacks fallbacks{};
    fallbacks.control = OnUnknownControl;
    fallbacks.csi = OnUnknownCsi;
    fallbacks.osc = OnOsc;
    fallbacks.dcs = OnDcs;
    return fallbacks;
}

// libvterm keeps the pointers to these two tables and does not copy them, so they must outlive
// every VtermScreen.
const VTermScreenCallbacks kScreenCallbacks = ScreenCallbacks();
const Fallbacks kFallbacks = UnknownSequenceFallbacks();

// The colour comes by value because the conversion overwrites it in place; the caller's cell keeps
// its palette index and default marks.
VtermRgb ToRgb(const VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    // From here on libvterm holds this object's address, so a VtermScreen must not move while it
    // lives.
    vterm_output_set_callback(vt, OnOutput, this);
    screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &kScreenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen, &kFallbacks, this);
    VTermColor foreground;
    VTermColor background;
    vterm_color_rgb(&foreground, kVtermDefaultForeground.red, kVtermDefaultForeground.green,
                    kVtermDefaultForeground.blue);
    vterm_color_rgb(&background, kVtermDefaultBackground.red, kVtermDefaultBackground.green,
                    kVtermDefaultBackground.blue);
    vterm_state_set_default_colors(vterm_obtain_state(vt), &foreground, &background);
    // The hard reset also clears the grid. It comes after the default colours are set, so that the
    // blank cells and the pen start with them.
    vterm_screen_reset(screen, 1);
    // Drops whatever the callbacks counted during the reset, so the counts cover only what is fed
    // later.
    events = VtermEvents{};
}

// Frees the screen and state obtained from vt as well, so neither is freed separately.
VtermScreen::~VtermScreen() { vterm_free(vt); }

void VtermFeed(VtermScreen& screen, std::string_view bytes) {
    // The parser keeps its state between calls, so an escape sequence cut off at the end of one
    // chunk goes on in the next.
    vterm_input_write(screen.vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen.screen);
}

void VtermResize(VtermScreen& screen, int rows, int columns) { vterm_set_size(screen.vt, rows, columns); }

VtermCell VtermCellAt(const VtermScreen& screen, int row, int column) {
    VTermScreenCell cell{};
    VtermCell out;
    // A position outside the grid gives an untouched VtermCell instead of an error.
    if (!vterm_screen_get_cell(screen.screen, VTermPos{row, column}, &cell)) return out;
    // A cell holds a base character and any combining marks after it, ended by 0 unless full. One
    // never written gives empty text, while a written space gives " ".
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        if (cell.chars[i] == static_cast<std::uint32_t>(-1)) break;  // right half of a wide glyph
        AppendUtf8(out.text, cell.chars[i]);
    }
    out.foregroundIsDefault = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    out.backgroundIsDefault = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    // The index is set only for a palette colour; otherwise it keeps the initial value from
    // VtermCell.
    if (VTERM_COLOR_IS_INDEXED(&cell.fg)) out.foregroundIndex = cell.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg)) out.backgroundIndex = cell.bg.indexed.idx;
    out.foreground = ToRgb(screen.screen, cell.fg);
    out.background = ToRgb(screen.screen, cell.bg);
    out.blink = cell.attrs.blink != 0;
    out.bold = cell.attrs.bold != 0;
    out.reverse = cell.attrs.reverse != 0;
    return out;
}

// Blanks at the end of the row are dropped and those between words stay: kept is the byte length
// up to the last cell that is not blank. The right half of a wide glyph is empty and adds a space,
// so a wide glyph followed by x reads as the glyph, a space and x.
std::string VtermRowText(const VtermScreen& screen, int row) {
    int rows = 0;
    int columns = 0;
    vterm_get_size(screen.vt, &rows, &columns);
    std::string text;
    std::size_t kept = 0;
    for (int column = 0; column < columns; ++column) {
        const std::string cell = VtermCellAt(screen, row, column).text;
        text += cell.empty() ? " " : cell;
        if (!cell.empty() && cell != " ") kept = text.size();
    }
    text.resize(kept);
    return text;
}

// Visibility, blinking and shape come from the property callbacks; no callback follows the
// cursor's moves, so the position, counted from 0, is asked of the state.
VtermCursor VtermCursorState(const VtermScreen& screen) {
    VtermCursor cursor = screen.cursor;
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(screen.vt), &position);
    cursor.row = position.row;
    cursor.column = position.col;
    return cursor;
}

std::string VtermTakeReplies(VtermScreen& screen) {
    std::string replies;
    // The swap leaves the stored replies empty, so each byte is handed out once.
    replies.swap(screen.replies);
    return replies;
}

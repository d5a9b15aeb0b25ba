#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "web/vga_font.h"
#include "web/vga_picture.h"
#include "web/web_keys.h"

// The page's hooks; each is optional, so the module also runs in a page without them. Their bodies
// are JavaScript, which the C++ formatter would break (!== into != =).
// clang-format off
EM_JS(void, JsPhase, (const char* phase), { if (Module.quorPhase) Module.quorPhase(UTF8ToString(phase)); });
EM_JS(void, JsKeyWait, (int waiting), { if (Module.quorKeyWait) Module.quorKeyWait(waiting !== 0); });
EM_JS(void, JsKeyTaken, (int code), { if (Module.quorKeyTaken) Module.quorKeyTaken(code); });
EM_JS(void, JsDacFrame, (double platformUs, double dacWrites, int highestLevel),
      { if (Module.quorDacFrame) Module.quorDacFrame(platformUs, dacWrites, highestLevel); });
// clang-format on

namespace {
// How long a key wait sleeps between looks at the queue: well inside one emulated frame.
constexpr double kKeyPollMs = 4;

struct WebHostState {
    double startMs = 0;
    char keyValue[kWebKeyValueBytes] = {};  // the page writes a key value here for WebKeyDown
    bool awaitingStart = false;
    bool started = false;
    // A new start asked for while a show runs: the show is run to its end at once, its clock
    // jumping over each wait (skippedUs), Q given for its keys, nothing presented.
    bool skipping = false;
    std::uint64_t skippedUs = 0;
    std::deque<HostKey> keys;
    VgaScreen shown;               // the screen as last presented
    std::uint64_t shownCount = 0;  // presents so far
    std::uint32_t lastDacWrites = 0;
    VgaPicture picture;
    std::uint64_t drawnCount = 0;  // the present the picture shows
    bool drawnBlink = false;
    bool drawnOnce = false;
};
WebHostState web;

std::uint64_t NowUs(void*) {
    const double realUs = std::max(0.0, (emscripten_get_now() - web.startMs) * 1000.0);
    return static_cast<std::uint64_t>(realUs) + web.skippedUs;
}

void SleepUntilUs(void*, std::uint64_t deadlineUs) {
    for (std::uint64_t now = NowUs(nullptr); now < deadlineUs; now = NowUs(nullptr)) {
        if (web.skipping) {
            web.skippedUs += deadlineUs - now;
            return;
        }
        emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(deadlineUs - now) / 1000.0)));
    }
}

// A key as the page's log numbers it: the character, or 256 and the scan code of an extended key.
int KeyNumber(const HostKey& key) { return key.kind == HostKeyKind::extended ? 0x100 + key.code : key.code; }

HostKey ReadKey(void*, std::uint64_t deadlineUs) {
    bool told = false;
    while (web.keys.empty() && !web.skipping) {
        const std::uint64_t now = NowUs(nullptr);
        if (now >= deadlineUs) {
            if (told) JsKeyWait(0);
            return kHostNoKey;
        }
        if (!told) JsKeyWait(1);
        told = true;
        const double leftMs = static_cast<double>(deadlineUs - now) / 1000.0;
        emscripten_sleep(static_cast<unsigned>(std::ceil(std::min(leftMs, kKeyPollMs))));
    }
    if (told) JsKeyWait(0);
    // Q ends the viewer; the intro's wait and the viewer's error report take any key.
    if (web.skipping) return HostCharacter('q');
    const HostKey key = web.keys.front();
    web.keys.pop_front();
    JsKeyTaken(KeyNumber(key));
    return key;
}

void Present(void*) {
    if (web.skipping) return;
    web.shown = VgaScreenNow();
    ++web.shownCount;
    const AdapterState& adapter = VgaState();
    if (adapter.dacWriteCount != web.lastDacWrites) {
        web.lastDacWrites = adapter.dacWriteCount;
        std::uint8_t highest = 0;
        for (const auto& colour : adapter.dac) highest = std::max({highest, colour[0], colour[1], colour[2]});
        JsDacFrame(static_cast<double>(PlatNowUs()), adapter.dacWriteCount, highest);
    }
}

// The PC as at the DOS prompt.
void ResetMachine() {
    PlatResetPacing();
    VgaReset();
    ConInit();
    web.lastDacWrites = VgaState().dacWriteCount;
}
}  // namespace

void WebStartHost() {
    web = WebHostState{};
    web.startMs = emscripten_get_now();
    PlatSetHost(Host{nullptr, NowUs, SleepUntilUs, ReadKey, Present});
    ResetMachine();
    web.shown = VgaScreenNow();
}

void WebTellPhase(const char* phase) {
    if (!web.skipping) JsPhase(phase);
}

void WebAwaitStart() {
    if (web.skipping) {
        web.skipping = false;
    } else {
        JsPhase("ready");
        web.started = false;
        web.awaitingStart = true;
        while (!web.started) emscripten_sleep(static_cast<unsigned>(kKeyPollMs));
        web.awaitingStart = false;
    }
    web.keys.clear();
    ResetMachine();
}

extern "C" {
EMSCRIPTEN_KEEPALIVE void WebStart() {
    if (web.awaitingStart) web.started = true;
}

EMSCRIPTEN_KEEPALIVE void WebRestart() {
    if (web.awaitingStart) {
        web.started = true;
    } else {
        web.skipping = true;
    }
}

EMSCRIPTEN_KEEPALIVE char* WebKeyValue() { return web.keyValue; }

EMSCRIPTEN_KEEPALIVE int WebKeyDown() {
    web.keyValue[kWebKeyValueBytes - 1] = '\0';
    const HostKey key = WebKey(web.keyValue);
    if (!HostIsKey(key)) return 0;
    if (web.awaitingStart) {
        web.started = true;
    } else {
        web.keys.push_back(key);
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE int WebDraw() {
    const bool blink = VgaBlinkVisible(NowUs(nullptr));
    // A redraw needs a new present or a changed blink phase. drawnOnce forces the first one, when
    // both counts are still 0.
    if (web.drawnOnce && web.drawnCount == web.shownCount && web.drawnBlink == blink) return 0;
    VgaDraw(web.shown, VgaFontFor(web.shown.characterHeight), blink, web.picture);
    web.drawnCount = web.shownCount;
    web.drawnBlink = blink;
    web.drawnOnce = true;
    return 1;
}

EMSCRIPTEN_KEEPALIVE int WebPictureBlinkVisible() { return web.drawnBlink ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int WebPictureWidth() { return web.picture.width; }
EMSCRIPTEN_KEEPALIVE int WebPictureHeight() { return web.picture.height; }
// The page should fetch this pointer again after a WebDraw that returned 1, since resizing the
// picture can move its pixels. Until the first draw, width and height are 0.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* WebPicturePixels() { return web.picture.rgba.data(); }
}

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
    bool started = false;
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
    return static_cast<std::uint64_t>(std::max(0.0, (emscripten_get_now() - web.startMs) * 1000.0));
}

void SleepUntilUs(void*, std::uint64_t deadlineUs) {
    for (std::uint64_t now = NowUs(nullptr); now < deadlineUs; now = NowUs(nullptr)) {
        emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(deadlineUs - now) / 1000.0)));
    }
}

// A key as the page's log numbers it: the character, or 256 and the scan code of an extended key.
int KeyNumber(const HostKey& key) { return key.kind == HostKeyKind::extended ? 0x100 + key.code : key.code; }

HostKey ReadKey(void*, std::uint64_t deadlineUs) {
    bool told = false;
    while (web.keys.empty()) {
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
    const HostKey key = web.keys.front();
    web.keys.pop_front();
    JsKeyTaken(KeyNumber(key));
    return key;
}

void Present(void*) {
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
}  // namespace

void WebStartHost() {
    web = WebHostState{};
    web.startMs = emscripten_get_now();
    PlatSetHost(Host{nullptr, NowUs, SleepUntilUs, ReadKey, Present});
    PlatResetPacing();
    VgaReset();
    ConInit();
    web.shown = VgaScreenNow();
}

void WebTellPhase(const char* phase) { JsPhase(phase); }

void WebAwaitStart() {
    web.started = false;
    while (!web.started) emscripten_sleep(static_cast<unsigned>(kKeyPollMs));
    web.keys.clear();
}

extern "C" {
EMSCRIPTEN_KEEPALIVE void WebStart() { web.started = true; }

EMSCRIPTEN_KEEPALIVE int WebKeyDown(const char* domKey) {
    const HostKey key = WebKey(domKey);
    if (!HostIsKey(key)) return 0;
    web.keys.push_back(key);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int WebDraw() {
    const bool blink = VgaBlinkVisible(NowUs(nullptr));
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
EMSCRIPTEN_KEEPALIVE const std::uint8_t* WebPicturePixels() { return web.picture.rgba.data(); }
}

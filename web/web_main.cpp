// The page's program: the release as ./scripts/play gives it, the intro, its credits until a key,
// then the viewer on the bundled QUOR.NFO, each time the page is told to start; the programs run
// unchanged on the web host.
#include <unistd.h>

#include "intro/show.h"
#include "platform/console.h"
#include "platform/pacing.h"
#include "viewer/app.h"
#include "web/web_host.h"

namespace {
constexpr int kPromptColour = 7;  // light grey, as DOS writes
}  // namespace

int main() {
    WebStartHost();
    if (chdir("/release") != 0) return 1;  // the viewer reads QUOR.NFO from the current folder
    for (;;) {
        WebAwaitStart();
        WebTellPhase("intro");
        IntroReset();
        RunIntro();
        // The credits stay until the visitor asks for the info file, as ./scripts/play keeps them: a
        // line under them where the shell's prompt came, then a key (an extended one read whole).
        WebTellPhase("credits");
        ConSetTextColor(kPromptColour);
        ConWrite("\r\n  Press Enter or tap to read the info file.");
        if (ConReadKey() == 0) ConReadKey();
        // On the PC the shell came back between the two; the viewer starts on the screen as left.
        WebTellPhase("viewer");
        ViewerReset();
        ConInit();
        ViewerMain();
        PlatPresent();  // what the viewer wrote after its last wait: its cleared screen
    }
}

// The page's program: the release as ./scripts/play gives it, the intro and then the viewer on the
// bundled QUOR.NFO, each time the page is told to start; the programs run unchanged on the web host.
#include <unistd.h>

#include "intro/show.h"
#include "platform/console.h"
#include "platform/pacing.h"
#include "viewer/app.h"
#include "web/web_host.h"

int main() {
    WebStartHost();
    if (chdir("/release") != 0) return 1;  // the viewer reads QUOR.NFO from the current folder
    for (;;) {
        WebAwaitStart();
        WebTellPhase("intro");
        IntroReset();
        RunIntro();
        // On the PC the shell came back between the two; the viewer starts on the screen as left.
        WebTellPhase("viewer");
        ViewerReset();
        ConInit();
        ViewerMain();
        PlatPresent();  // what the viewer wrote after its last wait: its cleared screen
    }
}

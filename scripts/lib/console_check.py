"""Drives the QEMU that scripts/console started: keys through its monitor's sendkey, the VGA text
screen through screendump, read back cell by cell (9x16 pixels: the background is the commonest
colour, the foreground the other). Prints one line per check and the count line.

Usage: console_check.py WORK GLYPHS PICTURE   (WORK holds the monitor socket and the serial log;
GLYPHS is the programs' console font table as the build made it; PICTURE the picture tool's PNG of
the viewer's first screen)
"""
import os
import re
import socket
import sys
import time
import zlib

work = sys.argv[1]
results = []

# The font's glyphs, each as 16 rows of 8 pixels: the cp437 byte a cell shows, by its shape.
with open(sys.argv[2]) as table:
    rows_of_glyphs = re.findall(r"\{((?:0x[0-9A-F]{2},){16})\}", table.read())
GLYPHS = [tuple(int(value, 16) for value in row.rstrip(",").split(",")) for row in rows_of_glyphs]
BYTE_OF_SHAPE = {}
for byte in (0x20, 0xDB):  # the blank and the full block first: a cell of one colour is either
    BYTE_OF_SHAPE.setdefault(GLYPHS[byte], byte)
for byte, shape in enumerate(GLYPHS):
    BYTE_OF_SHAPE.setdefault(shape, byte)


def report(check, passed, detail=""):
    results.append(passed)
    print(f"console    {check:<16} {'passed' if passed else 'failed'}{f' ({detail})' if detail else ''}", flush=True)


def serial_says(text):
    try:
        with open(os.path.join(work, "serial.log"), errors="replace") as log:
            return text in log.read()
    except OSError:
        return False


def wait_for(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.1)
    return False


class Monitor:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.sock.settimeout(10)
        self.read_prompt()

    def read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            piece = self.sock.recv(4096)
            if not piece:
                raise OSError("QEMU's monitor closed")
            data += piece
        return data

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self.read_prompt()


dumps = 0


def dump(monitor):
    """The screen's pixels: width, height and the RGB bytes, row after row."""
    global dumps
    dumps += 1
    path = os.path.join(work, f"screen{dumps:04d}.ppm")
    monitor.command(f"screendump {path}")
    with open(path, "rb") as file:
        data = file.read()
    if os.environ.get("QUOR_CONSOLE_KEEP") is None:
        os.remove(path)
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maximum, each ended by one blank
        end = at
        while data[end] not in b" \t\r\n":
            end += 1
        fields.append(data[at:end])
        at = end + 1
        while len(fields) < 4 and data[at] in b" \t\r\n":
            at += 1
    return int(fields[1]), int(fields[2]), data[at:]


def screen(monitor, first_row=0, last_row=25):
    """The screen's rows as cells, each (foreground, background) as RGB triples (9x16 cells)."""
    width, height, pixels = dump(monitor)
    cell_width, cell_height = 9, 16
    rows = []
    for row in range(first_row, min(last_row, height // cell_height)):
        cells = []
        for column in range(width // cell_width):
            counts = {}
            for y in range(row * cell_height, (row + 1) * cell_height):
                start = (y * width + column * cell_width) * 3
                for x in range(cell_width):
                    rgb = tuple(pixels[start + x * 3:start + x * 3 + 3])
                    counts[rgb] = counts.get(rgb, 0) + 1
            ordered = sorted(counts, key=counts.get, reverse=True)
            cells.append((ordered[1] if len(ordered) > 1 else ordered[0], ordered[0]))
        rows.append(cells)
    return rows


def glyph_bytes(width, pixels, row, columns=80):
    """The cp437 bytes the cells of a row show, found by their shapes in the font (the first 8 of
    the cell's 9 pixel columns); None where a shape is none of its glyphs."""
    shown = []
    for column in range(columns):
        cell = []
        for y in range(row * 16, row * 16 + 16):
            start = (y * width + column * 9) * 3
            cell.append([pixels[start + x * 3:start + x * 3 + 3] for x in range(9)])
        colours = [rgb for line in cell for rgb in line]
        background = max(set(colours), key=colours.count)
        shape = tuple(sum(0x80 >> x for x in range(8) if line[x] != background) for line in cell)
        inverse = tuple(0xFF ^ line for line in shape)  # more of the glyph than of its background
        shown.append(BYTE_OF_SHAPE.get(shape, BYTE_OF_SHAPE.get(inverse)))
    return shown


def read_png(path):
    """The picture tool's PNG: 8-bit RGB, every row unfiltered."""
    with open(path, "rb") as file:
        data = file.read()
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    return width, height, b"".join(raw[row * stride + 1:(row + 1) * stride] for row in range(height))


def cells_apart(width, height, shown, expected, screen_bytes, slack=4):
    """The cells whose pixels differ by more than slack in a component (QEMU widens the DAC's six bits
    as v << 2 | (v & 1) * 3, the picture tool as v * 255 / 63). The ninth pixel column of the shades
    and lines B0h-BFh is left out: QEMU repeats the eighth there, as the VGA does for C0h-DFh alone."""
    apart = set()
    for at in range(0, min(len(shown), len(expected))):
        if abs(shown[at] - expected[at]) > slack:
            pixel = at // 3
            row, column, x = pixel // width // 16, pixel % width // 9, pixel % width % 9
            byte = screen_bytes[row][column] if row < len(screen_bytes) else None
            if x == 8 and byte is not None and 0xB0 <= byte <= 0xBF:
                continue
            apart.add((row, column))
    return sorted(apart)


def near(rgb, expected, slack=12):
    return all(abs(a - b) <= slack for a, b in zip(rgb, expected))


GREEN, DARK_GREY, LIGHT_GREY, LIGHT_CYAN, LIGHT_GREEN = (0, 170, 0), (85, 85, 85), (170, 170, 170), (85, 255, 255), (85, 255, 85)


def main():
    if not wait_for(lambda: os.path.exists(os.path.join(work, "monitor")), 30):
        report("boot", False, "no monitor")
        return
    monitor = Monitor(os.path.join(work, "monitor"))
    before = None
    if wait_for(lambda: serial_says("sample before"), 120):
        time.sleep(0.5)
        before = dump(monitor)[2]
    if not wait_for(lambda: serial_says("viewer starts"), 120):
        report("boot", False, "the init did not start the viewer")
        return

    shown = None
    end = time.monotonic() + 30
    while time.monotonic() < end:
        rows = screen(monitor, 0, 1)
        if near(rows[0][0][0], GREEN):
            shown = rows
            break
        time.sleep(0.3)
    if shown is None:
        report("viewer colours", False, "no status bar")
    else:
        bar = [shown[0][column][0] for column in (0, 27, 32, 40, 59)]
        expected = [GREEN, DARK_GREY, LIGHT_CYAN, DARK_GREY, GREEN]
        report("viewer colours", all(near(a, b) for a, b in zip(bar, expected)), f"status bar {bar}")
        width, height, pixels = dump(monitor)
        screen_bytes = [glyph_bytes(width, pixels, row) for row in range(height // 16)]
        unknown = sum(byte is None for row in screen_bytes for byte in row)
        bar_text = bytes(byte or 0x3F for byte in screen_bytes[0])
        expected_bar = b"Q \xf9 Quit" + b" " * 19 + b"\xc4" * 4 + b"[QUOR.NFO]" + b"\xc4" * 4
        report("viewer glyphs", unknown == 0 and bar_text.startswith(expected_bar),
               f"{unknown} cells not of the font; status bar {bar_text[:45]!r}")
        picture = read_png(sys.argv[3])
        same_size = picture[:2] == (width, height)
        apart = cells_apart(width, height, pixels, picture[2], screen_bytes) if same_size else []
        report("viewer screen", same_size and not apart,
               f"{len(apart)} cells apart, first {apart[:5]}" if same_size else f"sizes {picture[:2]} and {(width, height)}")

    monitor.command("sendkey q")
    report("viewer quits", wait_for(lambda: serial_says("intro starts"), 10))

    # The whole show, dumped as fast as the monitor takes it: the brightest level of the logo's
    # rows in each dump. The fades pass through levels between black and the logo's own.
    levels = []
    end = time.monotonic() + 40
    while time.monotonic() < end:
        width, height, pixels = dump(monitor)
        logo = pixels[width * 3 * 16:width * 3 * 16 * 15]
        levels.append(max(logo))
        if os.environ.get("QUOR_CONSOLE_TRACE"):
            print(f"{time.monotonic():.3f} {levels[-1]}", file=sys.stderr)
        # The wide logo in its own dark grey after the fades, waiting for its key, for a few dumps
        # (the sweep passes through the same grey between its bright lines).
        faded = any(4 < level < 80 for level in levels)
        if faded and len(levels) > 10 and all(abs(level - DARK_GREY[0]) <= 3 for level in levels[-10:]):
            break
    steps = sorted({level for level in levels if 4 < level < 80})
    report("intro fades", len(steps) >= 3, f"{len(levels)} dumps, levels between {sorted(steps)}")

    monitor.command("sendkey spc")
    credits = wait_for(lambda: serial_says("intro ended"), 10)
    rows = screen(monitor)
    colours = {cell[0] for cell in rows[13]}
    report("intro credits", credits and any(near(rgb, GREEN) for rgb in colours) and
           any(near(rgb, LIGHT_GREEN) for rgb in colours), f"row 14 colours {sorted(colours)}")
    # The intro ended inside its first fade, then dark and light grey written by the init.
    if not wait_for(lambda: serial_says("palette shown"), 20):
        report("palette back", False, "the init did not get there")
    else:
        time.sleep(0.5)
        row = screen(monitor, 0, 1)[0]
        greys = [row[0][0], row[5][0]]
        report("palette back", near(greys[0], DARK_GREY) and near(greys[1], LIGHT_GREY), f"greys {greys}")
    # The sample the init wrote before the programs, written again after them.
    if not wait_for(lambda: serial_says("sample after"), 10):
        report("font back", False, "the init did not get there")
    else:
        time.sleep(0.5)
        width, height, after = dump(monitor)
        # The sample's 13 cells, the blinking cursor after them left out.
        def sample(pixels):
            return [pixels[y * width * 3:(y * width + 13 * 9) * 3] for y in range(16)]
        same = before is not None and sample(after) == sample(before)
        report("font back", same, "the sample shows as before" if same else "the sample differs")
    try:
        monitor.command("quit")
    except OSError:
        pass


try:
    main()
except (OSError, ValueError, IndexError) as error:
    report("run", False, str(error))
passed = sum(results)
print(f"console: {passed} passed, {len(results) - passed} failed")
sys.exit(0 if results and all(results) else 1)

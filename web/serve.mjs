// A static web server for the site folder, on the loopback address only:
//   node web/serve.mjs FOLDER [PORT]
// prints the address it serves at. Only files inside FOLDER are served, read-only.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
                ".png": "image/png", ".css": "text/css",
                ".svg": "image/svg+xml", ".txt": "text/plain; charset=utf-8" };

// Starts serving folder at 127.0.0.1:port (0: any free port); resolves to the server and its address.
export function serveFolder(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep) || path.includes("\0")) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
                                "Cache-Control": "no-cache" });
      response.end(request.method === "HEAD" ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolveStart, rejectStart) => {
    server.once("error", rejectStart);
    server.listen(port, "127.0.0.1", () => {
      resolveStart({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node serve.mjs FOLDER [PORT]");
    process.exit(2);
  }
  // A port given is that port; without one, the first free of 8080-8099.
  const first = Number(port ?? 8080);
  const last = port === undefined ? first + 19 : first;
  let started = null;
  for (let tryPort = first; started === null; tryPort++) {
    try {
      started = await serveFolder(folder, tryPort);
    } catch (error) {
      if (error.code !== "EADDRINUSE" || tryPort >= last) {
        console.error(`cannot serve on 127.0.0.1:${tryPort}: ${error.message}`);
        process.exit(1);
      }
    }
  }
  console.log(`serving ${folder} at ${started.url} (Ctrl-C stops)`);
}

// A WebSocket client of text messages on Node's standard library, enough to talk to a browser on
// the loopback address: the handshake, masked frames out, frames in (pings answered).
import { request } from "node:http";
import { randomBytes } from "node:crypto";

// Connects to url (ws://host:port/path); resolves to { send(text), onMessage(handler), close() }.
export function connectWebSocket(url) {
  const { hostname, port, pathname } = new URL(url);
  return new Promise((resolve, reject) => {
    const handshake = request({
      host: hostname, port, path: pathname,
      headers: { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
                 "Sec-WebSocket-Key": randomBytes(16).toString("base64") },
    });
    handshake.on("error", reject);
    handshake.on("response", (response) => reject(new Error(`no WebSocket at ${url}: HTTP ${response.statusCode}`)));
    handshake.on("upgrade", (response, socket, head) => resolve(new WebSocketClient(socket, head)));
    handshake.end();
  });
}

class WebSocketClient {
  constructor(socket, head) {
    this.socket = socket;
    this.handlers = [];
    this.buffer = Buffer.from(head);
    this.pieces = [];  // the fragments of a message under way
    socket.setNoDelay(true);
    socket.on("data", (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.readFrames();
    });
    socket.on("error", () => {});
  }

  onMessage(handler) { this.handlers.push(handler); }

  send(text) { this.writeFrame(0x1, Buffer.from(text, "utf8")); }

  close() {
    try {
      this.writeFrame(0x8, Buffer.alloc(0));
    } finally {
      this.socket.end();
    }
  }

  // A frame from the client: FIN set, masked as the protocol asks of clients.
  writeFrame(opcode, payload) {
    const length = payload.length;
    const header = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
                 : length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xFF])
                 : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), bigEndian64(length)]);
    const mask = randomBytes(4);
    const masked = Buffer.alloc(length);
    for (let i = 0; i < length; i++) masked[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([header, mask, masked]));
  }

  readFrames() {
    for (;;) {
      if (this.buffer.length < 2) return;
      const opcode = this.buffer[0] & 0x0F;
      const final = (this.buffer[0] & 0x80) !== 0;
      let length = this.buffer[1] & 0x7F;
      let at = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      if (this.buffer.length < at + length) return;
      const payload = this.buffer.subarray(at, at + length);
      this.buffer = this.buffer.subarray(at + length);
      if (opcode === 0x9) {
        this.writeFrame(0xA, payload);
      } else if (opcode === 0x8) {
        this.socket.end();
      } else if (opcode === 0x1 || opcode === 0x0) {
        this.pieces.push(Buffer.from(payload));
        if (final) {
          const text = Buffer.concat(this.pieces).toString("utf8");
          this.pieces = [];
          for (const handler of this.handlers) handler(text);
        }
      }
    }
  }
}

function bigEndian64(value) {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(value));
  return bytes;
}

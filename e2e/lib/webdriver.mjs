// A small client of the W3C WebDriver HTTP API, enough to drive WebKitWebDriver.
import { spawn } from "node:child_process";
import { request as httpRequest } from "node:http";
import { createServer } from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ""} ${body?.value?.message ?? JSON.stringify(body)}`);
    this.status = status;
    this.body = body;
  }
}

/** A running WebKitWebDriver process. */
export class Driver {
  static async start({ env, log }) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    child.stdout.on("data", (d) => log?.(String(d)));
    child.stderr.on("data", (d) => log?.(String(d)));
    const driver = new Driver(`http://127.0.0.1:${port}`, child);
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        await driver.request("GET", "/status");
        return driver;
      } catch (error) {
        if (Date.now() > deadline) {
          child.kill("SIGKILL");
          throw new Error(`WebKitWebDriver did not answer on port ${port}: ${error.message}`);
        }
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  // Plain node:http rather than fetch: fetch gives up on a response whose headers take more
  // than 300 s, and an asynchronous script of a long test legitimately runs that long. The
  // session's own script timeout bounds each call instead.
  async request(method, path, body) {
    const payload = body === undefined ? undefined : JSON.stringify(body);
    const { status, text } = await new Promise((resolve, reject) => {
      const req = httpRequest(
        this.base + path,
        {
          method,
          headers: payload === undefined ? {} : { "content-type": "application/json", "content-length": Buffer.byteLength(payload) },
        },
        (response) => {
          const chunks = [];
          response.on("data", (chunk) => chunks.push(chunk));
          response.on("end", () => resolve({ status: response.statusCode, text: Buffer.concat(chunks).toString("utf8") }));
          response.on("error", reject);
        },
      );
      req.on("error", reject);
      req.end(payload);
    });
    const json = text ? JSON.parse(text) : {};
    if (status < 200 || status > 299) throw new WebDriverError(status, json);
    return json.value;
  }

  async newSession(binary, args = []) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "Vorthanex",
          "webkitgtk:browserOptions": { binary, args },
        },
      },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((r) => this.child.once("exit", r));
    this.child.kill("SIGTERM");
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 3000);
    await ended;
    clearTimeout(timer);
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  call(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  /** Runs `script` (a function body) in the page; `arguments` holds `args`. */
  execute(script, ...args) {
    return this.call("POST", "/execute/sync", { script, args });
  }

  /** The same, for a script that ends by calling its last argument. */
  executeAsync(script, ...args) {
    return this.call("POST", "/execute/async", { script, args });
  }

  setTimeouts(timeouts) {
    return this.call("POST", "/timeouts", timeouts);
  }

  title() {
    return this.call("GET", "/title");
  }

  url() {
    return this.call("GET", "/url");
  }

  windowRect() {
    return this.call("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.call("POST", "/window/rect", rect);
  }

  /** A PNG of the page, as a Buffer. */
  async screenshot() {
    return Buffer.from(await this.call("GET", "/screenshot"), "base64");
  }

  /** Closes the window: for the application, the same path as the close button. */
  closeWindow() {
    return this.call("DELETE", "/window");
  }

  async delete() {
    try {
      await this.driver.request("DELETE", `/session/${this.id}`);
    } catch {
      // The application may already have ended with its window.
    }
  }
}

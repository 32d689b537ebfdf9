// The studio in a real browser: headless Chromium driven over the DevTools protocol.
//
//   node browser_test.mjs --korvelin BIN --scene SCENE [--screenshot FILE]
//
// Starts `korvelin studio SCENE --out <temporary folder>`, loads the page, drags the Strength
// slider of the first noise layer and checks that the viewport's mesh changed and a new summary
// line arrived; types a value past a control's limit and checks that the page shows the refusal
// and nothing changed; undoes the drag and moves the slider with the arrow keys; presses Add Layer
// and sees a new layer group; saves the scene, starts a new studio on the saved file and sees the
// added layer and the changed strength again. With
// --screenshot it keeps a picture of the page. Everything it makes lives in one temporary folder,
// removed at the end. Exit 0 when every check passed, 1 otherwise, 77 when Chromium or the
// WebSocket client is missing (outside CI; in CI that is a failure).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
const inCI = process.env.CI === 'true';
const skip = (why) => {
  console.log(`SKIP: ${why}`);
  process.exit(inCI ? 1 : 77);
};

let WebSocket;
try {
  WebSocket = createRequire(import.meta.url)('ws');
} catch (_) {
  skip('the WebSocket client is not installed (scripts/install-deps.sh installs it)');
}
const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
if (!chromium) skip('Debian\'s chromium is not installed');

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'korvelin-browser-'));
const children = [];
let failures = 0;
const results = [];
function check(name, ok, detail = '') {
  results.push(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` (${detail})` : ''}`);
  if (!ok) failures++;
  return ok;
}
function cleanUp() {
  for (const c of children) { try { c.kill('SIGTERM'); } catch (_) { /* gone */ } }
}
const timeout = setTimeout(() => { console.log('FAIL: the test ran over its time limit'); cleanUp(); process.exit(1); }, 150000);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs a program and resolves with the first match of `pattern` in its output.
function startAndRead(command, argv, pattern, stream) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, argv, { stdio: ['ignore', 'pipe', 'pipe'], cwd: temp });
    children.push(child);
    let text = '';
    const onData = (d) => {
      text += d.toString();
      const m = text.match(pattern);
      if (m) resolve({ child, match: m });
    };
    child[stream].on('data', onData);
    child.on('exit', (code) => reject(new Error(`${path.basename(command)} ended (${code}) before it was ready:\n${text}`)));
  });
}

async function startStudio(scene, out) {
  const { child, match } = await startAndRead(path.resolve(args.korvelin), ['-q', 'studio', scene, '--out', out],
    /Korvelin Studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/, 'stdout');
  return { child, url: match[1] };
}

// A DevTools protocol connection to one page.
class Page {
  static async open(browserWs, url) {
    const ws = new WebSocket(browserWs);
    await new Promise((r, j) => { ws.once('open', r); ws.once('error', j); });
    const p = new Page(ws);
    const { targetId } = await p.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await p.send('Target.attachToTarget', { targetId, flatten: true });
    p.session = sessionId;
    await p.send('Runtime.enable');
    await p.send('Page.enable');
    await p.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 860, deviceScaleFactor: 1, mobile: false });
    await p.send('Page.navigate', { url });
    return p;
  }
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.waiting = new Map();
    this.consoleErrors = [];
    ws.on('message', (data) => {
      const m = JSON.parse(data.toString());
      if (m.id && this.waiting.has(m.id)) {
        const { resolve, reject } = this.waiting.get(m.id);
        this.waiting.delete(m.id);
        if (m.error) reject(new Error(`${m.error.message}`)); else resolve(m.result);
      } else if (m.method === 'Runtime.exceptionThrown') {
        this.consoleErrors.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
      }
    });
  }
  send(method, params = {}) {
    const id = this.next++;
    const message = { id, method, params };
    if (this.session && !method.startsWith('Target.')) message.sessionId = this.session;
    this.ws.send(JSON.stringify(message));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }
  async waitFor(expression, what, ms = 30000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      try { if (await this.eval(expression)) return true; } catch (_) { /* not there yet */ }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  }
  mouse(type, x, y) {
    return this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
  close() { this.ws.close(); }
}

// The page's expressions the checks read.
const layerGroups = `[...document.querySelectorAll('#controls details.group')].filter((d) => d.querySelector(':scope > summary').textContent === 'Noise Layer').length`;
const strengthSlider = `document.querySelector('#controls details.group input[type=range][aria-label="Strength"]')`;
const summaries = `window.studio.logLines.filter((l) => l.startsWith('maxval = ')).length`;

async function main() {
  // The studio runs in the temporary folder and is given its output folder as a person types it.
  const out = path.join(temp, 'out');
  const first = await startStudio(path.resolve(args.scene), 'out');
  const root = process.getuid && process.getuid() === 0;
  const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(temp, 'profile')}`,
    '--remote-debugging-port=0', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--window-size=1400,860'];
  if (root) flags.push('--no-sandbox');
  const browser = await startAndRead(chromium, [...flags, 'about:blank'], /DevTools listening on (ws:\/\/\S+)/, 'stderr');
  const browserWs = browser.match[1];

  let page = await Page.open(browserWs, first.url);
  await page.waitFor('window.studio && window.studio.ready && window.studio.mesh', 'the page and its first mesh');
  check('the page loads with a rock in the viewport', (await page.eval('window.studio.mesh.triangles')) > 1000);
  check('the controls come from the description', (await page.eval(layerGroups)) === 3, `${await page.eval(layerGroups)} layer groups`);
  await page.waitFor(`${summaries} >= 1`, 'the first summary line');
  if (args.screenshot) {
    await sleep(300);
    const shot = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(args.screenshot, Buffer.from(shot.data, 'base64'));
  }

  // Drag the Strength slider of layer 1 to the right, as a person does.
  const before = await page.eval('JSON.stringify({mesh: window.studio.mesh, rev: window.studio.shownRevision})');
  const summariesBefore = await page.eval(summaries);
  const canvas = `document.querySelector('#viewport canvas').toDataURL()`;
  const pictureBefore = await page.eval(canvas);
  const box = await page.eval(`(() => { const s = ${strengthSlider}; s.scrollIntoView(); const r = s.getBoundingClientRect(); return {x: r.x, y: r.y, w: r.width, h: r.height, v: Number(s.value)}; })()`);
  const y = box.y + box.h / 2;
  const x0 = box.x + (box.w * box.v) / 2.5;  // the thumb (the slider runs 0 .. 2.5)
  await page.mouse('mousePressed', x0, y);
  for (let i = 1; i <= 12; ++i) await page.mouse('mouseMoved', x0 + i * 3, y);
  await page.mouse('mouseReleased', x0 + 36, y);
  const sliderValue = await page.eval(`Number(${strengthSlider}.value)`);
  check('dragging moves the Strength slider', sliderValue > box.v, `${box.v} -> ${sliderValue}`);
  await page.waitFor(`window.studio.shownRevision > ${JSON.parse(before).rev} && ${summaries} > ${summariesBefore}`, 'the rebuilt mesh and its summary line');
  await page.waitFor('!document.querySelector("#build-status").textContent.includes("…")', 'the build time');
  const after = JSON.parse(await page.eval('JSON.stringify({mesh: window.studio.mesh, rev: window.studio.shownRevision})'));
  check('the viewport shows a changed mesh', after.mesh.checksum !== JSON.parse(before).mesh.checksum);
  check('the viewport\'s picture changed', (await page.eval(canvas)) !== pictureBefore);
  check('a new summary line arrived in the log panel', (await page.eval(summaries)) > summariesBefore);
  const status = await page.eval('document.querySelector("#build-status").textContent');
  check('the page shows the last rebuild\'s time', /rebuilt in [0-9.]+ ms/.test(status), status);
  // A drag sends many values; once the last is sent, the viewport shows its revision.
  await page.waitFor('window.studio.changesInFlight === 0', 'the last change of the drag sent');
  const revision = await page.eval('fetch("/api/state", {headers: {"X-Korvelin-Token": new URLSearchParams(location.search).get("token")}}).then((r) => r.json()).then((j) => j.revision)');
  await page.waitFor(`window.studio.shownRevision === ${revision}`, 'the newest revision in the viewport');

  // A value past the control's limit: the page shows the refusal, nothing changes.
  const errorsBefore = await page.eval('window.studio.errors.length');
  await page.eval(`(() => { const n = [...document.querySelectorAll('#controls .control')].find((c) => c.querySelector('label').textContent.startsWith('Subdivisions')).querySelector('input[type=number]'); n.value = '99'; n.dispatchEvent(new Event('change')); })()`);
  await page.waitFor(`window.studio.errors.length > ${errorsBefore}`, 'the refusal of an out-of-range value');
  const shownError = await page.eval('document.querySelector("#error").textContent');
  check('an out-of-range value is refused with a clear error in the page', /Subdivisions.*out of range/.test(shownError), shownError);
  await page.waitFor(`[...document.querySelectorAll('#controls .control')].find((c) => c.querySelector('label').textContent.startsWith('Subdivisions')).querySelector('input[type=number]').value === '6'`, 'the control back at its value');
  const revisionAfterRefusal = await page.eval('fetch("/api/state", {headers: {"X-Korvelin-Token": new URLSearchParams(location.search).get("token")}}).then((r) => r.json()).then((j) => j.revision)');
  check('the refused value changed nothing', revisionAfterRefusal === revision, `revision ${revision} -> ${revisionAfterRefusal}`);

  // Undo takes the drag back in one step; the keyboard moves the slider again.
  await page.eval(`document.querySelector('#undo').click()`);
  await page.waitFor(`Number(${strengthSlider}.value) === ${box.v}`, 'the strength back where the drag started');
  await page.waitFor('window.studio.changesInFlight === 0', 'the undo sent');
  check('Undo takes the whole drag back', true);
  await page.eval(`${strengthSlider}.focus()`);
  for (let i = 0; i < 5; ++i) {
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
  }
  await page.waitFor('window.studio.changesInFlight === 0', 'the keyboard changes sent');
  const keyed = await page.eval(`Number(${strengthSlider}.value)`);
  check('the arrow keys move the slider by its step', Math.abs(keyed - (box.v + 0.05)) < 1e-9, `${box.v} -> ${keyed}`);

  // Add Layer through the module.
  await page.eval(`[...document.querySelectorAll('#controls button')].find((b) => b.textContent === 'Add Layer').click()`);
  await page.waitFor(`${layerGroups} === 4`, 'a fourth layer group');
  check('Add Layer shows a new layer group', true);
  await page.waitFor(`window.studio.shownRevision > ${revision}`, 'the mesh with the new layer');

  // Selecting the material's shader shows the shader's own controls.
  await page.eval(`[...document.querySelectorAll('.tree .node')].find((n) => n.firstChild.textContent === 'Surface').click()`);
  await page.waitFor(`document.querySelector('#controls-title').textContent.includes('Korvelin Shader') && document.querySelectorAll('#controls .control').length > 5`, 'the shader\'s controls');
  check('selecting the shader shows its controls', true, `${await page.eval(`document.querySelectorAll('#controls .control').length`)} controls`);
  await page.eval(`[...document.querySelectorAll('.tree .node')].find((n) => n.firstChild.textContent === 'Boulder').click()`);
  await page.waitFor(`${layerGroups} === 4`, 'the generator\'s controls again');

  // Save, then open the saved scene in a new studio.
  await page.eval(`(() => { document.querySelector('#save-name').value = 'saved.json'; document.querySelector('#save').click(); })()`);
  await page.waitFor(`window.studio.logLines.some((l) => l.startsWith('saved ') && l.endsWith('saved.json'))`, 'the saved message');
  check('the scene is saved into the output folder', fs.existsSync(path.join(out, 'saved.json')));
  check('the page had no script errors', page.consoleErrors.length === 0, page.consoleErrors.join('; '));
  page.close();
  first.child.kill('SIGTERM');

  const second = await startStudio(path.join(out, 'saved.json'), 'out2');
  page = await Page.open(browserWs, second.url);
  await page.waitFor('window.studio && window.studio.ready && window.studio.mesh', 'the saved scene in a new studio');
  check('the saved scene reloads with its four layers', (await page.eval(layerGroups)) === 4);
  const reloaded = await page.eval(`Number(${strengthSlider}.value)`);
  check('the saved scene keeps the changed strength', Math.abs(reloaded - keyed) < 1e-9, `${reloaded} vs ${keyed}`);
  page.close();
}

main().catch((e) => check('the browser session', false, e.message)).finally(() => {
  clearTimeout(timeout);
  cleanUp();
  setTimeout(() => {
    fs.rmSync(temp, { recursive: true, force: true });
    for (const r of results) console.log(r);
    const passed = results.length - failures;
    console.log(`${passed} passed, ${failures} failed`);
    process.exit(failures === 0 ? 0 : 1);
  }, 500);
});

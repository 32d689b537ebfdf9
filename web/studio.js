// Korvelin Studio: the page. It asks the studio server for the scene's tree and for the controls
// of the selected node (the module's own description), draws them, sends each change, and shows
// the rebuilt rock in a three.js viewport.
//
// Changes while a slider is dragged are coalesced here (one request in flight, the newest value
// waiting) and on the server (the worker builds only the newest revision); a mesh that arrives
// for an older revision than the one shown is dropped.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// What the browser test and a curious user can read back.
const studio = {
  ready: false,
  shownRevision: 0,
  mesh: null,          // {vertices, triangles, checksum}
  logLines: [],
  errors: [],
  buildMs: null,
  changeToShownMs: null,  // from sending the change to its mesh on screen
  changesInFlight: 0,     // controls whose changes are still being sent
};
const changeSent = new Map();  // revision -> when its change was sent (performance.now())
window.studio = studio;

// ---- requests ----

async function api(path, options = {}) {
  const headers = Object.assign({ 'X-Korvelin-Token': token }, options.headers || {});
  if (options.json !== undefined) {
    headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(options.json);
    options.method = options.method || 'POST';
  }
  const res = await fetch(path, Object.assign({}, options, { headers }));
  if (!res.ok) {
    let message = `HTTP ${res.status}`;
    try {
      const j = await res.json();
      if (j.error) message = j.error;
    } catch (_) { /* not JSON */ }
    const e = new Error(message);
    e.status = res.status;
    throw e;
  }
  return res;
}

function showError(message) {
  studio.errors.push(message);
  const box = $('error');
  box.textContent = message;
  box.hidden = false;
  clearTimeout(showError.timer);
  showError.timer = setTimeout(() => { box.hidden = true; }, 8000);
  appendLog([{ kind: 'error', line: message }]);
}

// ---- the log panel ----

let logNext = 0;
function appendLog(lines) {
  const log = $('log');
  for (const l of lines) {
    const div = document.createElement('div');
    div.className = l.kind;
    div.textContent = l.line;
    log.appendChild(div);
    studio.logLines.push(l.line);
  }
  log.parentElement.scrollTop = log.parentElement.scrollHeight;
}

// One poll at a time, so that no line is shown twice.
let polling = null;
function pollLog() {
  if (polling) return polling;
  polling = (async () => {
    try {
      const j = await (await api(`/api/log?from=${logNext}`)).json();
      if (j.lines.length) appendLog(j.lines);
      logNext = j.next;
    } catch (e) { /* the next poll tries again */ }
    polling = null;
  })();
  return polling;
}

// ---- the viewport ----

const viewport = $('viewport');
const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio);
viewport.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x2b2e34);
const camera = new THREE.PerspectiveCamera(40, 1, 0.01, 1000);
camera.position.set(3, 2, 4);
const orbit = new OrbitControls(camera, renderer.domElement);
orbit.enableDamping = false;
scene.add(new THREE.HemisphereLight(0xdfe8ff, 0x3a3024, 1.2));
const sun = new THREE.DirectionalLight(0xffffff, 2.2);
sun.position.set(3, 5, 2);
scene.add(sun);
const material = new THREE.MeshStandardMaterial({ color: 0x9a9389, roughness: 0.9, metalness: 0.0, flatShading: false });
let grid = null;
let rock = null;
let framed = false;

function draw() { renderer.render(scene, camera); }
orbit.addEventListener('change', draw);

function resize() {
  const w = viewport.clientWidth, h = viewport.clientHeight;
  renderer.setSize(w, h, false);
  renderer.domElement.style.width = '100%';
  renderer.domElement.style.height = '100%';
  camera.aspect = w / Math.max(h, 1);
  camera.updateProjectionMatrix();
  draw();
}
new ResizeObserver(resize).observe(viewport);

function frame() {
  if (!rock) return;
  const box = new THREE.Box3().setFromObject(rock);
  const sphere = box.getBoundingSphere(new THREE.Sphere());
  const r = Math.max(sphere.radius, 1e-6);
  const dir = new THREE.Vector3(0.9, 0.55, 1.1).normalize();
  camera.near = r / 100;
  camera.far = r * 100;
  camera.position.copy(sphere.center).addScaledVector(dir, r / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.05);
  orbit.target.copy(sphere.center);
  camera.updateProjectionMatrix();
  orbit.update();
  draw();
}

function placeGrid(box) {
  const size = box.getSize(new THREE.Vector3());
  const extent = Math.max(size.x, size.z, 1e-6);
  const step = Math.pow(10, Math.floor(Math.log10(extent / 2)));
  const cells = Math.ceil((extent * 3) / step / 2) * 2;
  if (grid) scene.remove(grid);
  grid = new THREE.GridHelper(cells * step, cells, 0x5a606a, 0x3b4048);
  grid.position.set((box.min.x + box.max.x) / 2, box.min.y, (box.min.z + box.max.z) / 2);
  scene.add(grid);
}

function checksum(array) {
  let h = 0;
  for (let i = 0; i < array.length; ++i) h = (h * 31 + Math.round(array[i] * 1e4)) | 0;
  return h;
}

const loader = new GLTFLoader();
function showMesh(buffer, revision) {
  return new Promise((resolve, reject) => {
    loader.parse(buffer, '', (gltf) => {
      if (revision < studio.shownRevision) { resolve(); return; }  // an older build came late
      const group = gltf.scene;
      let vertices = 0, triangles = 0, sum = 0;
      group.traverse((o) => {
        if (o.isMesh) {
          o.material = material;
          const pos = o.geometry.getAttribute('position');
          vertices += pos.count;
          triangles += o.geometry.index ? o.geometry.index.count / 3 : pos.count / 3;
          sum = (sum * 7 + checksum(pos.array)) | 0;
        }
      });
      if (rock) {
        scene.remove(rock);
        rock.traverse((o) => { if (o.isMesh) o.geometry.dispose(); });
      }
      rock = group;
      scene.add(rock);
      placeGrid(new THREE.Box3().setFromObject(rock));
      studio.shownRevision = revision;
      studio.mesh = { vertices, triangles, checksum: sum };
      if (!framed) { framed = true; frame(); } else { draw(); }
      resolve();
    }, reject);
  });
}

// One mesh request at a time; the newest revision asked for wins.
let wantedRevision = 0;
let meshBusy = false;
async function requestMesh(revision) {
  wantedRevision = Math.max(wantedRevision, revision);
  if (meshBusy) return;
  meshBusy = true;
  try {
    while (wantedRevision > studio.shownRevision) {
      const asked = wantedRevision;
      let res;
      try {
        res = await api(`/api/mesh?revision=${asked}`);
      } catch (e) {
        if (e.status === 503) continue;  // still building: ask again
        if (e.status === 422) {
          showError(e.message);
          studio.shownRevision = Math.max(studio.shownRevision, asked);
          await reloadControls();
          break;
        }
        throw e;
      }
      const revision = Number(res.headers.get('X-Korvelin-Revision'));
      const ms = Number(res.headers.get('X-Korvelin-Build-Ms'));
      await showMesh(await res.arrayBuffer(), revision);
      studio.buildMs = ms;
      let shown = '';
      if (changeSent.has(revision)) {
        studio.changeToShownMs = performance.now() - changeSent.get(revision);
        shown = `, shown ${studio.changeToShownMs.toFixed(0)} ms after the change`;
      }
      for (const r of changeSent.keys()) if (r <= revision) changeSent.delete(r);
      $('build-status').textContent =
        `rebuilt in ${ms.toFixed(1)} ms${shown} · ${studio.mesh.vertices} vertices, ${studio.mesh.triangles} triangles`;
      pollLog();
    }
  } catch (e) {
    showError(e.message);
  } finally {
    meshBusy = false;
  }
}

// ---- the scene tree ----

let treeData = null;
let selected = null;  // node id
const nodeNames = new Map();  // id -> {name, type}

function treeItem(n) {
  nodeNames.set(n.id, { name: n.name, type: n.type });
  const li = document.createElement('li');
  const span = document.createElement('span');
  span.className = 'node';
  span.dataset.node = n.id;
  span.textContent = n.name || n.kind;
  const kind = document.createElement('span');
  kind.className = 'kind';
  kind.textContent = n.kind;
  span.appendChild(kind);
  span.addEventListener('click', () => select(n.id));
  li.appendChild(span);
  const below = [...(n.tags || []), ...(n.children || [])];
  if (below.length) {
    const ul = document.createElement('ul');
    for (const c of below) ul.appendChild(treeItem(c));
    li.appendChild(ul);
  }
  return li;
}

function firstPlugin(nodes) {
  for (const n of nodes) {
    if (n.plugin) return n.id;
    const below = firstPlugin([...(n.tags || []), ...(n.children || [])]);
    if (below) return below;
  }
  return null;
}

async function loadTree() {
  treeData = await (await api('/api/tree')).json();
  const ul = $('tree');
  ul.replaceChildren();
  nodeNames.clear();
  const add = (title, nodes) => {
    if (!nodes.length) return;
    const li = document.createElement('li');
    li.innerHTML = `<span class="kind">${title}</span>`;
    const sub = document.createElement('ul');
    for (const n of nodes) sub.appendChild(treeItem(n));
    li.appendChild(sub);
    ul.appendChild(li);
  };
  add('Objects', treeData.objects);
  add('Materials', treeData.materials);
}

async function select(id) {
  selected = id;
  for (const s of document.querySelectorAll('.tree .node')) s.classList.toggle('selected', Number(s.dataset.node) === id);
  await reloadControls();
}

// ---- the controls ----

const idKey = (id) => JSON.stringify(id);
let controlViews = new Map();  // id key -> {update(control)}
let structure = '';

// What a number control shows: percent as 0..100, degrees from radians.
function unitScale(c) {
  if (c.unit === 'percent') return { factor: 100, suffix: '%' };
  if (c.unit === 'degree') return { factor: 180 / Math.PI, suffix: '°' };
  if (c.unit === 'meter') return { factor: 1, suffix: ' cm' };
  return { factor: 1, suffix: '' };
}

function structureOf(controls) {
  const keys = [];
  const walk = (cs) => { for (const c of cs) { keys.push(idKey(c.id) + (c.hidden ? 'h' : '') + c.label); walk(c.controls || []); } };
  walk(controls);
  return keys.join('|');
}

// Undo of value changes (Ctrl+Z): the value a control had before a change, one entry per
// gesture (a drag's many values are one step). Buttons are not undone: their opposite is a button.
const storedData = new Map();  // node:id key -> the value the server last answered
const undoStack = [];
function remember(node, controls) {
  const walk = (cs) => { for (const c of cs) { if ('data' in c) storedData.set(`${node}:${idKey(c.id)}`, c.data); walk(c.controls || []); } };
  walk(controls);
}
function recordUndo(node, c) {
  const key = `${node}:${idKey(c.id)}`;
  if (!storedData.has(key)) return;
  const last = undoStack[undoStack.length - 1];
  const now = performance.now();
  if (last && last.key === key && now - last.time < 1000) { last.time = now; return; }
  undoStack.push({ key, node, control: c, data: storedData.get(key), time: now });
  $('undo').disabled = false;
}
async function undo() {
  const step = undoStack.pop();
  $('undo').disabled = undoStack.length === 0;
  if (!step) return;
  if (step.node !== selected) await select(step.node);
  sendValue(step.control, step.data, false);
}

function applyControls(view) {
  remember(view.id, view.controls);
  if (view.id !== selected) return;
  $('controls-title').textContent = `${view.name} · ${view.kind}`;
  const s = structureOf(view.controls);
  if (s === structure) {
    const walk = (cs) => { for (const c of cs) { controlViews.get(idKey(c.id))?.update(c); walk(c.controls || []); } };
    walk(view.controls);
    return;
  }
  structure = s;
  controlViews = new Map();
  const root = $('controls');
  const open = new Set([...root.querySelectorAll('details.group')].filter((d) => !d.open).map((d) => d.dataset.id));
  root.replaceChildren();
  for (const c of view.controls) { const el = buildControl(c, open); if (el) root.appendChild(el); }
}

async function reloadControls() {
  if (selected === null) return;
  try {
    applyControls(await (await api(`/api/controls?node=${selected}`)).json());
  } catch (e) { showError(e.message); }
}

// Sends changes of one control, one request at a time, the newest value last.
const pending = new Map();  // id key -> {value, busy}
function sendValue(c, value, undoable = true) {
  if (undoable) recordUndo(selected, c);
  const key = idKey(c.id);
  let p = pending.get(key);
  if (!p) { p = { busy: false, value: undefined }; pending.set(key, p); }
  p.value = value;
  p.has = true;
  if (p.busy) return;
  const node = selected;
  const loop = async () => {
    p.busy = true;
    studio.changesInFlight++;
    while (p.has) {
      const v = p.value;
      p.has = false;
      try {
        const sent = performance.now();
        const view = await (await api('/api/set', { json: { node, id: c.id, value: v } })).json();
        changeSent.set(view.revision, sent);
        applyControls(view);
        requestMesh(view.revision);
      } catch (e) {
        // A refused value changed nothing, so there is nothing to undo.
        const last = undoStack[undoStack.length - 1];
        if (last && last.key === `${node}:${key}`) undoStack.pop();
        $('undo').disabled = undoStack.length === 0;
        showError(e.message);
        await reloadControls();
      }
    }
    p.busy = false;
    studio.changesInFlight--;
  };
  loop();
}

async function pressButton(c) {
  try {
    const view = await (await api('/api/press', { json: { node: selected, id: c.id } })).json();
    applyControls(view);
    // A button may add nodes (a shader placed into its material's channel): the tree is redrawn.
    await loadTree();
    for (const s of document.querySelectorAll('.tree .node')) s.classList.toggle('selected', Number(s.dataset.node) === selected);
    for (const text of view.messageBoxes) {
      appendLog([{ kind: 'host', line: text }]);
      $('message-text').textContent = text;
      $('message-box').showModal();
    }
    for (const f of view.openedFiles) {
      // The document opens in a tab of its own (the server hands out only files of the plug-ins
      // folder), and the log keeps a link to it for when the browser holds the tab back.
      try {
        const blob = await (await api(`/api/opened?index=${f.index}`)).blob();
        const url = URL.createObjectURL(blob);
        const line = document.createElement('div');
        line.className = 'host';
        const a = document.createElement('a');
        a.href = url;
        a.target = '_blank';
        a.textContent = f.path.split('/').pop();
        line.append('the module opens ', a);
        $('log').appendChild(line);
        window.open(url, '_blank');
      } catch (e) {
        showError(e.message);
      }
    }
    requestMesh(view.revision);
    pollLog();
  } catch (e) { showError(e.message); }
}

function row(c, input) {
  const div = document.createElement('div');
  div.className = 'control';
  div.dataset.id = idKey(c.id);
  const label = document.createElement('label');
  label.textContent = c.label;
  label.title = c.label + (c.name ? ` (${c.name})` : '');
  div.append(label, input);
  return div;
}

function numberInput(c, scale) {
  const n = document.createElement('input');
  n.type = 'number';
  if (c.min !== undefined) n.min = c.min * scale.factor;
  if (c.max !== undefined) n.max = c.max * scale.factor;
  n.step = c.step !== undefined ? c.step * scale.factor : 'any';
  return n;
}

function buildControl(c, closed) {
  if (c.hidden) return null;
  const enable = (els, div) => (v) => { for (const e of els) e.disabled = !v.enabled; div?.classList.toggle('disabled', !v.enabled); };
  switch (c.type) {
    case 'group': {
      const d = document.createElement('details');
      d.className = 'group';
      d.dataset.id = idKey(c.id);
      d.open = !closed.has(d.dataset.id);
      const s = document.createElement('summary');
      s.textContent = c.label || '';
      d.appendChild(s);
      const buttons = document.createElement('div');
      buttons.className = 'buttons';
      for (const child of c.controls || []) {
        const el = buildControl(child, closed);
        if (!el) continue;
        if (child.type === 'button') buttons.appendChild(el); else d.appendChild(el);
      }
      if (buttons.children.length) d.insertBefore(buttons, s.nextSibling);
      if (!c.label && d.children.length <= 1) return null;
      return d;
    }
    case 'separator': {
      const hr = document.createElement('hr');
      hr.className = 'separator';
      return hr;
    }
    case 'button': {
      const b = document.createElement('button');
      b.textContent = c.label;
      b.dataset.id = idKey(c.id);
      b.disabled = !c.enabled;
      b.addEventListener('click', () => pressButton(c));
      controlViews.set(idKey(c.id), { update: (v) => { b.disabled = !v.enabled; } });
      return b;
    }
    case 'bool': {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = !!c.data;
      box.addEventListener('change', () => sendValue(c, box.checked));
      const div = row(c, box);
      const en = enable([box], div);
      en(c);
      controlViews.set(idKey(c.id), { update: (v) => { en(v); box.checked = !!v.data; } });
      return div;
    }
    case 'integer':
    case 'float': {
      if (c.cycle) {
        const sel = document.createElement('select');
        for (const [value, label] of c.cycle) {
          const o = document.createElement('option');
          o.value = value;
          o.textContent = label;
          sel.appendChild(o);
        }
        sel.value = c.data;
        sel.addEventListener('change', () => sendValue(c, Number(sel.value)));
        const div = row(c, sel);
        const en = enable([sel], div);
        en(c);
        controlViews.set(idKey(c.id), { update: (v) => { en(v); if (document.activeElement !== sel) sel.value = v.data; } });
        return div;
      }
      const scale = unitScale(c);
      const lo = c.sliderMin ?? c.min, hi = c.sliderMax ?? c.max;
      const n = numberInput(c, scale);
      const show = (v) => {
        const shown = v * scale.factor;
        n.value = c.type === 'integer' ? String(v) : String(Number(shown.toPrecision(6)));
      };
      const parse = (text) => {
        const v = Number(text) / scale.factor;
        return c.type === 'integer' ? Math.round(v) : v;
      };
      const els = [n];
      const wrap = document.createElement('div');
      let slider = null;
      if (lo !== undefined && hi !== undefined && hi > lo && (hi - lo) < 1e7) {
        wrap.className = 'slider';
        slider = document.createElement('input');
        slider.type = 'range';
        slider.min = lo;
        slider.max = hi;
        slider.step = c.step ?? 'any';
        slider.value = c.data ?? lo;
        slider.setAttribute('aria-label', c.label);
        slider.addEventListener('input', () => { const v = Number(slider.value); show(v); sendValue(c, v); });
        // While the thumb is held, answers to earlier values must not pull it back.
        slider.addEventListener('pointerdown', () => { slider.dataset.held = '1'; });
        for (const up of ['pointerup', 'pointercancel']) slider.addEventListener(up, () => { delete slider.dataset.held; });
        wrap.appendChild(slider);
        els.push(slider);
      }
      wrap.appendChild(n);
      if (scale.suffix) n.title = scale.suffix.trim();
      show(c.data ?? 0);
      n.addEventListener('change', () => {
        const v = parse(n.value);
        if (slider) slider.value = v;
        sendValue(c, v);
      });
      const div = row(c, wrap);
      if (scale.suffix) div.querySelector('label').textContent += ` (${scale.suffix.trim()})`;
      const en = enable(els, div);
      en(c);
      controlViews.set(idKey(c.id), {
        update: (v) => {
          en(v);
          if (v.data === undefined) return;
          if (document.activeElement !== n) show(v.data);
          if (slider && !slider.dataset.held && !pending.get(idKey(c.id))?.has) slider.value = v.data;
        },
      });
      return div;
    }
    case 'vector': {
      const wrap = document.createElement('div');
      wrap.className = 'vector';
      const scale = unitScale(c);
      const inputs = [0, 1, 2].map((i) => {
        const n = numberInput(c, scale);
        n.setAttribute('aria-label', `${c.label} ${'XYZ'[i]}`);
        wrap.appendChild(n);
        return n;
      });
      const show = (v) => inputs.forEach((n, i) => { if (document.activeElement !== n) n.value = String(Number((v[i] * scale.factor).toPrecision(6))); });
      show(c.data || [0, 0, 0]);
      for (const n of inputs) n.addEventListener('change', () => sendValue(c, inputs.map((m) => Number(m.value) / scale.factor)));
      const div = row(c, wrap);
      const en = enable(inputs, div);
      en(c);
      controlViews.set(idKey(c.id), { update: (v) => { en(v); if (v.data) show(v.data); } });
      return div;
    }
    case 'string': {
      const t = document.createElement('input');
      t.value = c.data ?? '';
      t.addEventListener('change', () => sendValue(c, t.value));
      const div = row(c, t);
      const en = enable([t], div);
      en(c);
      controlViews.set(idKey(c.id), { update: (v) => { en(v); if (document.activeElement !== t) t.value = v.data ?? ''; } });
      return div;
    }
    case 'link': {
      const sel = document.createElement('select');
      const none = document.createElement('option');
      none.value = '';
      none.textContent = '(none)';
      sel.appendChild(none);
      for (const [id, n] of nodeNames) {
        if (c.accept && !c.accept.includes(n.type)) continue;
        const o = document.createElement('option');
        o.value = id;
        o.textContent = n.name;
        sel.appendChild(o);
      }
      sel.value = c.data ?? '';
      sel.addEventListener('change', () => sendValue(c, sel.value === '' ? null : Number(sel.value)));
      const div = row(c, sel);
      const en = enable([sel], div);
      en(c);
      controlViews.set(idKey(c.id), { update: (v) => { en(v); sel.value = v.data ?? ''; } });
      return div;
    }
    default: {
      const note = document.createElement('span');
      note.className = 'note';
      note.textContent = `${c.type}: edited in the scene file`;
      return row(c, note);
    }
  }
}

// ---- header buttons ----

$('undo').addEventListener('click', undo);
document.addEventListener('keydown', (e) => {
  const typing = document.activeElement?.matches?.('input[type=number], input:not([type]), input[type=text], select');
  if ((e.ctrlKey || e.metaKey) && e.key === 'z' && !typing) {
    e.preventDefault();
    undo();
  }
});
$('wireframe').addEventListener('change', (e) => { material.wireframe = e.target.checked; draw(); });
$('frame').addEventListener('click', frame);

$('save').addEventListener('click', async () => {
  try {
    const j = await (await api('/api/save', { json: { name: $('save-name').value } })).json();
    appendLog([{ kind: 'host', line: `saved ${j.saved}` }]);
  } catch (e) { showError(e.message); }
});

$('export').addEventListener('click', async () => {
  const name = $('export-name').value + $('export-format').value;
  $('export').disabled = true;
  try {
    const j = await (await api('/api/export', { json: { name } })).json();
    appendLog([{ kind: 'host', line: `exported ${j.exported}` }]);
  } catch (e) { showError(e.message); }
  $('export').disabled = false;
});

$('preview').addEventListener('click', async () => {
  $('preview').disabled = true;
  $('build-status').textContent = 'rendering the preview…';
  try {
    const blob = await (await api('/api/render?width=640&height=480')).blob();
    const img = $('preview-image');
    if (img.src) URL.revokeObjectURL(img.src);
    img.src = URL.createObjectURL(blob);
    $('preview-box').hidden = false;
    $('build-status').textContent = 'preview rendered';
  } catch (e) { showError(e.message); }
  $('preview').disabled = false;
});
$('preview-close').addEventListener('click', () => { $('preview-box').hidden = true; });

// ---- start ----

async function start() {
  try {
    const state = await (await api('/api/state')).json();
    $('scene-name').textContent = `${state.scene} → ${state.outDir}`;
    for (const f of state.formats) {
      const o = document.createElement('option');
      o.value = f.extension;
      o.textContent = f.extension;
      $('export-format').appendChild(o);
    }
    $('export-format').value = '.glb';
    await loadTree();
    const first = firstPlugin(treeData.objects) ?? treeData.objects[0]?.id ?? null;
    if (first !== null) await select(first);
    await requestMesh(state.revision);
    await pollLog();
    setInterval(pollLog, 1000);
    studio.ready = true;
  } catch (e) {
    showError(e.message);
  }
}
start();

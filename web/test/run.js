// The page in headless Chromium, held against the programs: what it lists against d88info -f and
// -c, what it lets one download against the files d88extract and d88cp -u write, the images it
// writes and its refusals against d88format, d88put, d88rm and d88mv.
//   node run.js DIST BUILD WORK
// DIST is the built page, BUILD the native build, WORK a scratch directory (the screenshot
// of the page with the sample open is left there as screenshot.png).
"use strict";
const assert = require("assert/strict");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");
const fflate = require("fflate");
const { serve } = require("./server");

const [dist, build, work] = process.argv.slice(2).map((p) => path.resolve(p));
const fixtures = path.join(work, "fixtures");
const examples = path.join(__dirname, "..", "..", "examples");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// The files a program leaves in a directory of its own: host name (as bytes, hex) to contents.
function writtenBy(program, args, image) {
  const dir = fs.mkdtempSync(path.join(work, `${program}-`));
  try {
    execFileSync(path.join(build, program), [...args, image], { cwd: dir, stdio: "pipe" });
  } catch (e) {
    // d88cp and d88extract say so with their status when a file comes out short: the files
    // they wrote are what counts here.
  }
  const files = new Map();
  for (const name of fs.readdirSync(dir, { encoding: "buffer" })) {
    files.set(name.toString("hex"), fs.readFileSync(Buffer.concat([Buffer.from(dir + "/"), name])));
  }
  return files;
}

function readdirBytes(dir) {
  return fs.readdirSync(dir, { encoding: "buffer" });
}

// d88info -f's lines of the entries and its summary (the header left off).
function infoLines(image, options = []) {
  let out;
  try {
    out = execFileSync(path.join(build, "d88info"), [...options, "-f", image],
      { encoding: "latin1" });
  } catch (e) {
    out = e.stdout; // status 2: something won't come out whole
  }
  return out.split("\n").slice(1, -1);
}

// The page's directory rows, written as d88info -f writes its lines (names of ASCII), and its
// summary. The page shows the stamp as a day and the track and sector in decimal; d88info's
// spelling of each is its tooltip.
async function pageLines(page) {
  const rows = await page.$$eval("#file-rows tr", (trs) => trs.map((tr) => {
    const [, position, name, date, track, sector, bytes, fate] = tr.children;
    return [position.textContent, name.textContent, date.title.replace(/^stamp /, ""),
      track.title.replace(/^hex /, ""), sector.title.replace(/^hex /, ""), bytes.dataset.bytes,
      fate.textContent];
  }));
  const lines = rows.map(([position, name, date, track, sector, bytes, fate]) =>
    `${position.padStart(3)}  ${name.padEnd(16)}  ${date}   ${track}  ${sector}  ` +
    `${bytes.padStart(5)}  ${fate}`);
  return [...lines, await page.$eval("#directory-status", (e) => e.textContent)];
}

// The page's image rows, and d88info's lines of the images, each with its names decoded and
// its runs of spaces as one (a Japanese name takes fewer characters than columns).
async function pageImageLines(page) {
  // The media and write-protect cells show words; their tooltips, d88info's bytes.
  const rows = await page.$$eval("#image-rows tr", (trs) => trs.map((tr) => {
    const [index, name, media, protect, size, tracks, fs] = tr.children;
    const mediaName = media.textContent.replace(/,.*$/, "").replace(/^unknown media$/, "");
    return [index.textContent.trim(), name.textContent,
      `${media.title.replace(/^media byte /, "")} ${mediaName}`,
      protect.title.replace(/^write-protect byte /, ""), size.dataset.bytes, tracks.textContent,
      fs.textContent];
  }));
  return rows.map((row) => ` ${row.join(" ")}`.replace(/ +/g, " "));
}

// d88info's table of images, with its file-system column.
function infoImageLines(image) {
  const out = execFileSync(path.join(build, "d88info"), [image]);
  const lines = new TextDecoder("shift_jis").decode(out).split("\n").slice(1, -1);
  return lines.map((line) => line.replace(/ +/g, " "));
}

function run(program, args) {
  try {
    return execFileSync(path.join(build, program), args, { encoding: "latin1", stdio: "pipe" });
  } catch (e) {
    return e.stdout + e.stderr;
  }
}

// WEB_TEST_ONLY=REGEX runs only the checks whose names it matches (while working on the page).
const only = process.env.WEB_TEST_ONLY ? new RegExp(process.env.WEB_TEST_ONLY) : null;
const checks = [];
function check(name, body) {
  if (!only || only.test(name)) checks.push({ name, body });
}

let page;
let base;
let browser;
let server;
let downloads;
let ready = false;
const requests = [];

// Loads the page afresh, leaving whatever is unsaved (the browser's question answered yes); the
// requests of loading it are not late.
async function reload() {
  ready = false;
  const leave = (dialog) => dialog.accept();
  page.on("dialog", leave);
  try {
    await page.reload();
  } finally {
    page.off("dialog", leave);
  }
  await page.waitForSelector("body[data-ready]");
  ready = true;
}

// Opens `file` with the page's "Open an image…"; when the page asks whether to drop unsaved
// changes, says yes.
async function openFixture(file) {
  await page.$eval("#open-result", (e) => { e.textContent = ""; });
  const input = await page.$("#file");
  await input.uploadFile(file);
  const name = path.basename(file);
  await page.waitForFunction((n) => document.getElementById("open-result").textContent
    .startsWith(n) || document.getElementById("toolbar-result").textContent.startsWith(n) ||
    document.getElementById("confirm").open, {}, name);
  if (await page.$eval("#confirm", (e) => e.open)) {
    await page.click("#confirm-yes");
    await page.waitForFunction((n) => document.getElementById("open-result").textContent
      .startsWith(n), {}, name);
  }
}

// axe-core's findings on the page as it is now: none may be a violation.
async function assertAccessible(state) {
  const found = await page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`);
  }, axeSource);
  assert.deepEqual(found, [], `axe-core in the state "${state}"`);
}

// Clicks `selector` and gives the one file the browser downloads: its name and bytes.
async function download(selector) {
  const dir = fs.mkdtempSync(path.join(work, "download-"));
  await downloads.send("Browser.setDownloadBehavior",
    { behavior: "allow", downloadPath: dir, eventsEnabled: true });
  let name;
  const done = new Promise((resolve, reject) => {
    const begin = (e) => { name = e.suggestedFilename; };
    const progress = (e) => {
      if (e.state === "completed" || e.state === "canceled") {
        downloads.off("Browser.downloadWillBegin", begin);
        downloads.off("Browser.downloadProgress", progress);
        (e.state === "completed" ? resolve : reject)(e.state);
      }
    };
    downloads.on("Browser.downloadWillBegin", begin);
    downloads.on("Browser.downloadProgress", progress);
  });
  await page.click(selector);
  let timer;
  await Promise.race([done, new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`no download from ${selector}`)), 20000);
  })]).finally(() => clearTimeout(timer));
  const [file] = readdirBytes(dir);
  return { name, bytes: fs.readFileSync(Buffer.concat([Buffer.from(dir + "/"), file])) };
}

async function zipOfPage() {
  const zip = await download("#zip");
  const files = new Map();
  for (const [name, bytes] of Object.entries(fflate.unzipSync(zip.bytes))) {
    files.set(Buffer.from(name, "utf8").toString("hex"), Buffer.from(bytes));
  }
  return { name: zip.name, files };
}

function assertSameFiles(actual, expected, what) {
  assert.deepEqual([...actual.keys()].sort(), [...expected.keys()].sort(), `${what}: names`);
  for (const [name, bytes] of expected) {
    assert.ok(actual.get(name).equals(bytes), `${what}: bytes of ${Buffer.from(name, "hex")}`);
  }
}

const hex = (s) => Buffer.from(s, "latin1").toString("hex");
const utf8Hex = (s) => Buffer.from(s, "utf8").toString("hex");

check("the sample, opened with the keyboard: four files, ok, as d88info -f lists them", async () => {
  await page.focus("#file");
  await page.keyboard.press("Tab"); // on to "New blank disk…"
  assert.equal(await page.evaluate(() => document.activeElement.id), "new-disk");
  await page.keyboard.press("Tab"); // on to "Open the sample"
  assert.equal(await page.evaluate(() => document.activeElement.id), "sample");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#file-rows tr");
  await assertAccessible("the sample open");
  const sample = path.join(examples, "sample.d88");
  const lines = await pageLines(page);
  assert.deepEqual(lines, infoLines(sample));
  assert.equal(lines.length, 5);
  for (const line of lines.slice(0, 4)) assert.match(line, /  ok( as \S+)?$/);
});

check("two images in a file: both listed as d88info lists them; the second chosen by keyboard",
  async () => {
    const game = path.join(examples, "game.d88");
    await openFixture(game);
    assert.deepEqual(await pageImageLines(page), infoImageLines(game));
    await page.focus("#image-rows input[value='0']");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.getElementById("image-number").textContent === "1");
    assert.deepEqual(await pageLines(page), infoLines(game, ["-i", "1"]));
  });

check("write-protect: shown for each image", async () => {
  for (const [file, shown] of [[path.join(fixtures, "japanese.d88"), "yes"],
    [path.join(examples, "sample.d88"), "no"]]) {
    await openFixture(file);
    assert.deepEqual(await pageImageLines(page), infoImageLines(file));
    assert.equal(await page.$eval("#image-rows td:nth-child(4)", (e) => e.textContent), shown);
  }
});

check("a directory that can't be read: the words of d88info -f, and nothing to take out",
  async () => {
    const lost = path.join(fixtures, "lost-directory.d88");
    await openFixture(lost);
    const said = await page.$eval("#directory-status", (e) => e.textContent);
    // The page finds no file system on it, as d88info -f does, and says why in its words.
    assert.ok(run("d88info", ["-f", lost]).includes(`d88info: ${said}\n`), said);
    assert.deepEqual(await pageImageLines(page), infoImageLines(lost));
    assert.equal(await page.$eval("#file-table", (e) => e.hidden), true);
    assert.equal(await page.$eval("#zip", (e) => e.disabled), true);
  });

// d88info -c's report of `image` with the directory of image `index`, line by line.
function checkLines(image, index) {
  let out;
  try {
    out = execFileSync(path.join(build, "d88info"), ["-c", "-i", String(index), image],
      { encoding: "latin1" });
  } catch (e) {
    out = e.stdout; // status 2: something found
  }
  return out.split("\n").slice(0, -1);
}

for (const [file, index, found] of [
  [path.join(examples, "damaged.d88"), 0, /^8 problems found$/],
  [path.join(fixtures, "damaged.d88"), 0, /^\d+ problems found$/],
  [path.join(examples, "game.d88"), 1, /^no problems found$/],
  [path.join(examples, "sample.d88"), 0, /^no problems found$/],
]) {
  const name = `${path.basename(path.dirname(file))}/${path.basename(file)}`;
  check(`the check of ${name} with image ${index}: in d88info -c's words`, async () => {
    await openFixture(file);
    if (index !== 0) {
      await page.click(`#image-rows input[value='${index}']`);
      await page.waitForFunction((i) => document.getElementById("check-image").textContent ===
        String(i), {}, index);
    }
    const lines = await page.$$eval("#check-lines li", (items) =>
      items.map((item) => item.textContent));
    assert.deepEqual(lines, checkLines(file, index));
    assert.match(lines[lines.length - 1], found);
  });
}

// Drops the files `files` on the element `selector`, as a person drags them there, each with
// its modification time.
async function dropFile(files, selector) {
  const list = (Array.isArray(files) ? files : [files]).map((file) => ({
    name: path.basename(file), bytes: Array.from(fs.readFileSync(file)),
    modified: fs.statSync(file).mtimeMs }));
  await page.evaluate((list, selector) => {
    const data = new DataTransfer();
    for (const { name, bytes, modified } of list) {
      data.items.add(new File([new Uint8Array(bytes)], name, { lastModified: modified }));
    }
    const target = document.querySelector(selector);
    target.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true,
      cancelable: true }));
  }, list, selector);
}

// Waits for the page to say something new beside the control used (`where`: the changes'
// toolbar, or the open bar at the top); gives what it said.
async function saysNext(action, where = "toolbar-result") {
  await page.$eval(`#${where}`, (e) => { e.textContent = ""; });
  await action();
  await page.waitForFunction((id) => document.getElementById(id).textContent !== "", {}, where);
  return page.$eval(`#${where}`, (e) => e.textContent);
}

// As saysNext, for an action of the answer itself (its buttons go with the new answer).
async function saysAfter(action) {
  const before = await page.$eval("#toolbar-result", (e) => e.textContent);
  await action();
  await page.waitForFunction((old) => document.getElementById("toolbar-result").textContent !==
    old, {}, before);
  return page.$eval("#toolbar-result", (e) => e.textContent);
}

// Makes a new blank disk named `name` with the page's "New blank disk…", saying yes to dropping
// unsaved changes.
async function newDisk(name) {
  await page.click("#new-disk");
  await page.$eval("#new-name", (e, n) => { e.value = n; }, name);
  await page.$eval("#open-result", (e) => { e.textContent = ""; });
  await page.click("#new-make");
  await page.waitForFunction(() => document.getElementById("open-result").textContent !== "" ||
    document.getElementById("confirm").open);
  if (await page.$eval("#confirm", (e) => e.open)) await page.click("#confirm-yes");
  await page.waitForFunction(() => /new blank disk/.test(
    document.getElementById("open-result").textContent));
}

// Runs a writer; gives its status and what it said on standard error.
function write(program, args) {
  try {
    execFileSync(path.join(build, program), args, { stdio: "pipe" });
    return { status: 0, said: "" };
  } catch (e) {
    return { status: e.status, said: e.stderr.toString("utf8") };
  }
}

check("a file dropped on the page opens", async () => {
  await page.$eval("#open-result", (e) => { e.textContent = ""; });
  await dropFile(path.join(fixtures, "damaged.d88"), "#drop-note");
  await page.waitForFunction(() => document.getElementById("open-result").textContent
    .startsWith("damaged.d88"));
  assert.deepEqual(await pageLines(page), infoLines(path.join(fixtures, "damaged.d88")));
});

check("writing: a new disk, two files added, one removed, the downloaded image read back by " +
  "d88extract gives the expected files; the same image as d88format, d88put and d88rm make",
  async () => {
    const dir = fs.mkdtempSync(path.join(work, "put-"));
    const prog = path.join(dir, "PROG.BAS");
    const notes = path.join(dir, "NOTES.TXT");
    fs.writeFileSync(prog, Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7) & 0xFF)));
    fs.writeFileSync(notes, "to be removed\r\n");
    const day = new Date(1999, 11, 31, 12).getTime() / 1000;
    fs.utimesSync(prog, day, day);
    fs.utimesSync(notes, day, day);
    await newDisk("WORK");
    assert.match(await saysNext(() => dropFile([prog, notes], "#file-table")), /on the disk now/);
    // The entry ticked and removed with the keyboard.
    await page.focus("#file-rows tr:nth-child(2) input.pick");
    await page.keyboard.press("Space");
    await page.focus("#remove");
    assert.match(await saysNext(() => page.keyboard.press("Enter")), /removed/);
    const image = await download("#download-image");
    const got = path.join(dir, "page.d88");
    fs.writeFileSync(got, image.bytes);
    const files = writtenBy("d88extract", [], got);
    assertSameFiles(files, new Map([[hex("PROG.BAS"), fs.readFileSync(prog)]]), "d88extract");
    const made = path.join(dir, "made.d88");
    assert.equal(write("d88format", ["-L", "WORK", made]).status, 0);
    assert.equal(write("d88put", ["-q", made, prog, notes]).status, 0);
    assert.equal(write("d88rm", [made, "NOTES.TXT"]).status, 0);
    assert.ok(image.bytes.equals(fs.readFileSync(made)), "the page's image is d88format's");
  });

// The page refuses what the writers refuse, the image then as it was, and says so in its own
// words, never with a program's options.
check("writing: the writers' refusals, in the page's own words, the image as it was", async () => {
  const dir = fs.mkdtempSync(path.join(work, "refuse-"));
  const one = path.join(dir, "ONE.TXT");
  fs.writeFileSync(one, "one\r\n");
  const big = path.join(dir, "BIG.DAT");
  fs.writeFileSync(big, Buffer.alloc(65536, 1));
  const disk = path.join(dir, "disk.d88");
  write("d88format", [disk]);
  write("d88put", ["-q", disk, one]);
  const before = fs.readFileSync(disk);
  await openFixture(disk);
  const locked = path.join(fixtures, "japanese.d88");
  for (const [what, action, program, words] of [
    ["a name on the disk", () => dropFile(one, "#file-table"), ["d88put", [disk, one]],
      /^ONE\.TXT is already on the disk\.Replace/],
    ["a file too large", () => dropFile(big, "#file-table"), ["d88put", [disk, big]],
      /^BIG\.DAT is too large: a file on this disk has at most 65,535 bytes \(64 KB\)\.$/],
    ["a rename to a name on the disk", async () => {
      await page.click("#file-rows tr:nth-child(1) input.pick");
      await page.$eval("#rename-to", (e) => { e.value = "ONE.TXT"; });
      await page.click("#rename");
    }, ["d88mv", [disk, "ONE.TXT", "ONE.TXT"]], /^ONE\.TXT is already on the disk\.$/],
    ["a name too long", async () => {
      await page.$eval("#rename-to", (e) => { e.value = "日本語の長い名前です.TXT"; });
      await page.click("#rename");
    }, ["d88mv", ["-u", disk, "ONE.TXT", "日本語の長い名前です.TXT"]],
    /^The name 日本語の長い名前です\.TXT is too long: at most 16 bytes: 16 letters or half-width kana, or 8 kanji\.$/],
  ]) {
    const said = await saysNext(action);
    assert.match(said, words, what);
    assert.doesNotMatch(said, /(^|\s)-[a-z]\b|--force/, `${what}: no program's option`);
    assert.equal(write(...program).status, 1, `${what}: ${program[0]} refuses it too`);
    assert.ok((await download("#download-image")).bytes.equals(before), `${what}: as it was`);
    assert.ok(fs.readFileSync(disk).equals(before));
  }
  await assertAccessible("a refusal shown");
  await openFixture(locked);
  await page.click("#file-rows tr:nth-child(1) input.pick");
  const refused = await saysNext(() => page.click("#remove"));
  assert.match(refused, /^Image 0 is write-protected, so it was not changed\./);
  assert.equal(write("d88rm", [locked, "*"]).status, 1);
  assert.ok((await download("#download-image")).bytes.equals(fs.readFileSync(locked)));
});

check("the sample's zip holds what d88extract and d88cp -u write", async () => {
  const sample = path.join(examples, "sample.d88");
  await openFixture(sample);
  const zip = await zipOfPage();
  assert.equal(zip.name, "sample-0.zip");
  assertSameFiles(zip.files, writtenBy("d88extract", [], sample), "d88extract");
  assertSameFiles(zip.files, writtenBy("d88cp", ["-u"], sample), "d88cp -u");
});

check("a damaged image: its fates as d88info -f prints them; the zip is what d88extract leaves",
  async () => {
    const damaged = path.join(fixtures, "damaged.d88");
    await openFixture(damaged);
    const lines = await pageLines(page);
    assert.deepEqual(lines, infoLines(damaged));
    const fates = lines.map((l) => l.slice(49)).join("|");
    for (const fate of [/short \d+/, /unreadable/, /replaced by 5/]) assert.match(fates, fate);
    assertSameFiles((await zipOfPage()).files, writtenBy("d88extract", [], damaged),
      "d88extract");
  });

check("Japanese names: shown decoded; files named as d88cp -u names them", async () => {
  const japanese = path.join(fixtures, "japanese.d88");
  await openFixture(japanese);
  const names = await page.$$eval("#file-rows td.name", (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(names,
    ["ｹﾞｰﾑ.BAS", "日本語.TXT", "表示.DAT", "Ⅰ.TXT", "Ⅰ.TXT", "\\x80AB", "A/B", "A_B"]);
  const expected = writtenBy("d88cp", ["-u"], japanese);
  // No zip can hold a name that is no UTF-8: d88cp -u keeps such a name's bytes on a POSIX
  // system, the page writes '_' for each byte that begins no character.
  const kept = hex("\x80AB");
  assert.ok(expected.has(kept));
  expected.set(utf8Hex("_AB"), expected.get(kept));
  expected.delete(kept);
  assertSameFiles((await zipOfPage()).files, expected, "d88cp -u");
  const one = await download("#file-rows tr:nth-child(2) button");
  assert.equal(one.name, "日本語.TXT");
  assert.ok(one.bytes.equals(expected.get(utf8Hex("日本語.TXT"))));
});

check("every one-character name gets the host name d88cp -u gives it", async () => {
  const table = execFileSync(path.join(build, "web", "web_name_table"), { encoding: "latin1" })
    .trim().split("\n").map((line) => line.split(" "));
  const wrong = await page.evaluate((table) => {
    const hostName = d88webModule.cwrap("d88webUtf8HostName", "string", ["array"]);
    const out = [];
    for (const [stored, host] of table) {
      const bytes = stored.match(/../g).map((h) => parseInt(h, 16));
      const got = hostName([...bytes, 0]);
      if (got !== host) out.push(`${stored}: ${got}, d88cp -u ${host}`);
    }
    return out;
  }, table);
  assert.deepEqual(wrong, []);
});

check("every character of Unicode's first plane gets the stored bytes d88put -u gives it",
  async () => {
    const table = execFileSync(path.join(build, "web", "web_name_table"), ["--stored"],
      { encoding: "latin1" }).trim().split("\n").map((line) => line.split(" "));
    const wrong = await page.evaluate((table) => {
      const storedName = d88webModule.cwrap("d88webStoredName", "string", ["array"]);
      const out = [];
      for (const [utf8, stored] of table) {
        const bytes = utf8.match(/../g).map((h) => parseInt(h, 16));
        const got = storedName([...bytes, 0]);
        if (got !== stored) out.push(`${utf8}: ${got}, d88put -u ${stored}`);
      }
      return out;
    }, table);
    assert.deepEqual(wrong, []);
  });

for (const name of ["notes.txt", "short.txt"]) {
  check(`a text file (${name}): the plain statement that it is no D88 image`, async () => {
    const file = path.join(fixtures, name);
    let said = "";
    assert.throws(() => execFileSync(path.join(build, "d88info"), [file], { stdio: "pipe" }),
      (e) => { said = e.stderr.toString(); return /is not a D88 image: |holds no disk image/.test(said); });
    await reload();
    await openFixture(file);
    // The page says why, in d88info's words.
    const status = await page.$eval("#open-result", (e) => e.textContent);
    assert.ok(status.startsWith(`${name} is not a D88 image`), status);
    // A file too short to hold an image's header, d88info says holds none; the page just that it
    // is none. Any other has d88info's reasons, word for word.
    if (/is not a D88 image: /.test(said)) {
      assert.equal(status, said.replace(/^d88info: '[^']*' /, `${name} `).replace(/\n$/, "."));
    }
    assert.equal(await page.$eval("#images", (e) => e.hidden), true);
    assert.equal(await page.$eval("#files", (e) => e.hidden), true);
  });
}

check("a narrow window: the page does not scroll sideways", async () => {
  for (const file of [path.join(fixtures, "japanese.d88"), path.join(examples, "damaged.d88")]) {
    await openFixture(file);
    await page.setViewport({ width: 320, height: 640 });
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    await page.setViewport({ width: 1000, height: 900 });
    assert.ok(wide <= 320, `with ${path.basename(file)} the page is ${wide} pixels wide`);
  }
});


// The bytes of the page's file as it now is (changes and all), without downloading it.
const pageImage = () => page.evaluate(() => Array.from(d88webModule.FS.readFile("/image.d88")));
const rowNames = () => page.$$eval("#file-rows td.name", (tds) => tds.map((td) => td.textContent));

// Files of a directory of their own, each dated 2001-02-03 (a day d88put stamps as 01/02/03).
function hostFiles(files) {
  const dir = fs.mkdtempSync(path.join(work, "host-"));
  const day = new Date(2001, 1, 3, 12).getTime() / 1000;
  return files.map(([name, contents]) => {
    const sub = fs.mkdtempSync(path.join(dir, "f-"));
    const file = path.join(sub, name);
    fs.writeFileSync(file, contents);
    fs.utimesSync(file, day, day);
    return file;
  });
}

// A new blank disk with `files` ([name, contents]) added: the page's file then has unsaved changes.
async function diskWith(files) {
  await newDisk("MINE");
  const host = hostFiles(files);
  assert.match(await saysNext(() => dropFile(host, "#file-table")), /on the disk now/);
  return host;
}

check("the first view: Open an image and New blank disk side by side; nothing to change yet",
  async () => {
    await reload();
    assert.deepEqual(await page.$$eval("#open > label, #open > button",
      (es) => es.map((e) => e.textContent)), ["Open an image…", "New blank disk…", "Open the sample"]);
    for (const hidden of ["#images", "#files", "#check"]) {
      assert.equal(await page.$eval(hidden, (e) => e.hidden), true, hidden);
    }
    assert.equal(await page.$eval("#toolbar", (e) => e.offsetParent === null), true,
      "the changes' controls wait for a disk");
    await assertAccessible("the first view");
    await page.click("#new-disk");
    await assertAccessible("the new disk's form");
    await page.click("#new-cancel");
    await openFixture(path.join(examples, "sample.d88"));
    assert.equal(await page.$eval("#toolbar", (e) => e.offsetParent !== null), true);
    assert.equal(await page.$eval("#file-table thead th:first-child", (e) => e.textContent),
      "Select", "the select box is the first column");
    assert.equal(await page.$eval("#file-rows tr td:first-child input", (e) => e.type), "checkbox");
  });

check("nothing lost: a mistaken drop, another file or a new disk asked first, a reload warned",
  async () => {
    await diskWith([["ONE.TXT", "one\r\n"], ["TWO.TXT", "two\r\n"]]);
    const mine = await pageImage();
    const same = async (what) => {
      assert.deepEqual(await rowNames(), ["ONE.TXT", "TWO.TXT"], what);
      assert.deepEqual(await pageImage(), mine, what);
    };
    // A text file dropped beside the table is no image: the disk stays, and the page says so
    // where the person is.
    const notes = path.join(fixtures, "notes.txt");
    assert.match(await saysNext(() => dropFile(notes, "#images-heading")),
      /^notes\.txt is not a D88 image: .+\. new\.d88 is still open, as it was\.$/);
    await same("a text file dropped");
    for (const [what, action] of [
      ["another image opened", async () => (await page.$("#file")).uploadFile(
        path.join(examples, "sample.d88"))],
      ["an image dropped", () => dropFile(path.join(examples, "sample.d88"), "#check-lines")],
      ["a new blank disk", async () => { await page.click("#new-disk"); await page.click("#new-make"); }],
    ]) {
      await action();
      await page.waitForFunction(() => document.getElementById("confirm").open);
      assert.match(await page.$eval("#confirm-text", (e) => e.textContent),
        /^new\.d88 has changes that are not downloaded yet\./, what);
      await assertAccessible(`asked before ${what}`);
      await page.click("#confirm-no");
      await same(what);
    }
    await page.click("#new-cancel");
    // Reloading (or closing) the tab: the browser asks, and staying keeps everything.
    const asked = new Promise((resolve) => page.once("dialog", async (dialog) => {
      resolve(dialog.type());
      await dialog.dismiss();
    }));
    const reloaded = page.waitForNavigation().then(() => "reloaded without asking", () => "");
    await page.evaluate(() => { setTimeout(() => location.reload(), 0); });
    assert.equal(await Promise.race([asked, reloaded]), "beforeunload");
    await same("a reload refused");
    // Once downloaded, nothing is unsaved: another file opens without a question.
    await download("#download-image");
    await openFixture(path.join(examples, "sample.d88"));
    assert.equal(await page.$eval("#confirm", (e) => e.open), false);
  });

check("undo and redo: each change back and forth, the last 20 at least", async () => {
  await newDisk("UNDO");
  const states = [await pageImage()];
  const host = hostFiles([["A.TXT", "a\r\n"], ["B.TXT", "b\r\n"]]);
  const changes = [
    () => dropFile(host[0], "#file-table"),
    () => dropFile(host[1], "#file-table"),
    async () => {
      await page.click("#file-rows tr:nth-child(1) input.pick");
      await page.$eval("#rename-to", (e) => { e.value = "C.TXT"; });
      await page.click("#rename");
    },
    async () => { await page.click("#file-rows tr:nth-child(2) input.pick"); await page.click("#remove"); },
  ];
  for (const change of changes) {
    assert.doesNotMatch(await saysNext(change), /not|can't/);
    states.push(await pageImage());
  }
  for (let k = states.length - 2; k >= 0; k -= 1) {
    assert.match(await saysNext(() => page.click("#undo")), /^Undone/);
    assert.deepEqual(await pageImage(), states[k], `undone to state ${k}`);
  }
  assert.equal(await page.$eval("#undo", (e) => e.disabled), true);
  for (let k = 1; k < states.length; k += 1) {
    assert.match(await saysNext(() => page.click("#redo")), /^Redone/);
    assert.deepEqual(await pageImage(), states[k], `redone to state ${k}`);
  }
  // 25 renames one after another: the 20 last are undone.
  const renames = [await pageImage()];
  for (let k = 1; k <= 25; k += 1) {
    await page.click("#file-rows tr:nth-child(1) input.pick");
    await page.$eval("#rename-to", (e, n) => { e.value = n; }, `R${k}.TXT`);
    assert.match(await saysNext(() => page.click("#rename")), /is named/);
    renames.push(await pageImage());
  }
  for (let k = 0; k < 20; k += 1) await saysNext(() => page.click("#undo"));
  assert.deepEqual(await pageImage(), renames[5]);
});

check("the write-protect override holds for one image: off again for every image opened",
  async () => {
    const locked = path.join(fixtures, "japanese.d88");
    await openFixture(locked);
    assert.equal(await page.$eval("#force-label", (e) => e.hidden), false);
    await page.click("#force");
    assert.equal(await page.$eval("#force", (e) => e.checked), true);
    await openFixture(locked);
    assert.equal(await page.$eval("#force", (e) => e.checked), false);
    await page.click("#file-rows tr:nth-child(1) input.pick");
    assert.match(await saysNext(() => page.click("#remove")), /write-protected, so it was not changed/);
    assert.deepEqual(Buffer.from(await pageImage()), fs.readFileSync(locked));
  });

check("answers beside the control: a refusal on a 128-file disk is seen without scrolling",
  async () => {
    await openFixture(path.join(fixtures, "many.d88"));
    assert.equal((await rowNames()).length, 128);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.click("#file-rows tr:last-child input.pick");
    await page.$eval("#rename-to", (e) => { e.value = "F000.TXT"; });
    assert.equal(await saysNext(() => page.click("#rename")), "F000.TXT is already on the disk.");
    const inView = await page.$$eval("#toolbar, #toolbar-result", (es) => es.map((e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;
    }));
    assert.deepEqual(inView, [true, true]);
    assert.ok(await page.evaluate(() => window.scrollY) > 1000, "the list was scrolled");
    assert.deepEqual(await page.$$eval("#toolbar-result, #open-result",
      (es) => es.map((e) => e.getAttribute("role"))), ["status", "status"]);
    await page.evaluate(() => window.scrollTo(0, 0));
  });

check("a name on the disk offers Replace and Keep both (a free name, editable); the same image " +
  "as d88put -r and d88put -N make; names counted as typed", async () => {
  const [first, second, third] = hostFiles([["hello.txt", "first\r\n"], ["hello.txt", "second\r\n"],
    ["hello.txt", "third\r\n"]]);
  await newDisk("KEEP");
  await saysNext(() => dropFile(first, "#file-table"));
  assert.match(await saysNext(() => dropFile(second, "#file-table")),
    /^hello\.txt is already on the disk\.ReplaceKeep both/);
  assert.equal(await page.$eval("#keep-name", (e) => e.value), "hello~1.txt");
  await assertAccessible("a name on the disk, with its ways out");
  await page.$eval("#keep-name", (e) => { e.value = "hello2.txt"; });
  assert.match(await saysAfter(() => page.click("#toolbar-result button:nth-of-type(2)")),
    /^hello2\.txt is on the disk now/);
  const made = path.join(fs.mkdtempSync(path.join(work, "keep-")), "made.d88");
  write("d88format", ["-L", "KEEP", made]);
  write("d88put", ["-q", made, first]);
  write("d88put", ["-q", "-N", "hello2.txt", made, second]);
  assert.ok(Buffer.from(await pageImage()).equals(fs.readFileSync(made)), "kept both");
  await saysNext(() => dropFile(third, "#file-table"));
  assert.match(await saysAfter(() => page.click("#toolbar-result button:nth-of-type(1)")),
    /^hello\.txt is on the disk now/);
  write("d88put", ["-q", "-r", made, third]);
  assert.ok(Buffer.from(await pageImage()).equals(fs.readFileSync(made)), "replaced");
  // Counted as typed: a kanji takes two bytes.
  for (const [typed, count, over] of [["日本語", "6 of 16 bytes", false],
    ["日本語のファイル名です", "22 of 16 bytes", true], ["ABCDEFGHIJKLMNOP", "16 of 16 bytes", false]]) {
    await page.$eval("#rename-to", (e) => { e.value = ""; });
    await page.type("#rename-to", typed);
    assert.equal(await page.$eval("#rename-count", (e) => e.textContent), count);
    assert.equal(await page.$eval("#rename-count", (e) => e.classList.contains("over")), over);
  }
  assert.match(await page.$eval("#name-limit", (e) => e.textContent.replace(/\s+/g, " ")),
    /at most 16 bytes: 16 letters or half-width kana, or 8 kanji/);
});

check("a plain verdict, the fates' legend, days with their century, decimal tracks, media in KB",
  async () => {
    for (const [file, verdict] of [
      [path.join(fixtures, "verdict.d88"), "3 files: 2 whole, 1 damaged (its last 1,152 bytes " +
        "are missing; you can still download what there is)."],
      [path.join(fixtures, "damaged.d88"), "6 files: 3 whole, 2 damaged (CUT.DAT lacks part of " +
        "its bytes and can still be downloaded as far as it goes; LOST.DAT can't be read at all), " +
        "1 empty. 1 file has a later file of the same name, which the zip of all holds in its place."],
      [path.join(examples, "sample.d88"), "4 files: 4 whole."],
    ]) {
      await openFixture(file);
      assert.equal(await page.$eval("#verdict", (e) => e.textContent), verdict);
    }
    await assertAccessible("a damaged disk");
    await openFixture(path.join(fixtures, "verdict.d88"));
    const rows = await page.$$eval("#file-rows tr", (trs) => trs.map((tr) => {
      const cells = Array.from(tr.children);
      return [cells[3].textContent, cells[4].textContent, cells[4].title, cells[5].textContent,
        cells[5].title];
    }));
    assert.deepEqual(rows, [["1986-04-01", "2", "hex 02", "1", "hex 01"],
      ["00/00/00", "2", "hex 02", "2", "hex 02"], ["1986-12-24", "10", "hex 0A", "12", "hex 0C"]]);
    assert.deepEqual(await page.$$eval("#image-rows td:nth-child(3)",
      (tds) => tds.map((td) => [td.textContent, td.title])), [["2D, 320 KB", "media byte 00"]]);
    const legend = await page.$$eval(".legend dt", (dts) => dts.map((dt) => dt.textContent));
    for (const fate of ["ok", "short N", "unreadable", "empty", "as NAME", "replaced by K"]) {
      assert.ok(legend.includes(fate), fate);
    }
  });

check("a 390-pixel phone: each file a row of name, size and fate with its actions, no sideways " +
  "scrolling", async () => {
  await page.setViewport({ width: 390, height: 844 });
  try {
    const fat = fatFixture(fs.mkdtempSync(path.join(work, "phone-")));
    for (const file of [path.join(fixtures, "japanese.d88"), path.join(fixtures, "damaged.d88"),
      path.join(fixtures, "many.d88"), fat]) {
      await openFixture(file);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 390,
        path.basename(file));
      const bad = await page.$$eval("#file-rows tr", (trs) => trs.flatMap((tr) => {
        const seen = (e) => {
          const r = e.getBoundingClientRect();
          return r.width > 0 && r.height > 0 && r.left >= 0 && r.right <= 390;
        };
        const wanted = [tr.querySelector("input.pick"), tr.querySelector("td.name"),
          tr.querySelector("td.size"), tr.querySelector("td.fate"),
          ...tr.querySelectorAll("td.actions button")];
        return wanted.filter((e) => !seen(e)).map((e) => `${tr.dataset.position}: ${e.className || e.tagName}`);
      }));
      assert.deepEqual(bad, [], path.basename(file));
    }
    await assertAccessible("a phone");
  } finally {
    await page.setViewport({ width: 1000, height: 900 });
  }
});

// Drags a file over `selector`: which drop target is lit.
async function litOver(selector) {
  return page.evaluate((sel) => {
    const data = new DataTransfer();
    data.items.add(new File(["x"], "X.TXT"));
    document.querySelector(sel).dispatchEvent(new DragEvent("dragover", { dataTransfer: data,
      bubbles: true, cancelable: true }));
    return [document.body.classList.contains("drop-open"),
      document.getElementById("files").classList.contains("drop-add")];
  }, selector);
}

check("drop targets: the page opens, the list of files adds, each lit while dragged over; a " +
  "drop on the toolbar does nothing", async () => {
  await openFixture(path.join(examples, "sample.d88"));
  for (const [selector, lit] of [["#file-rows tr:nth-child(2) td.name", [false, true]],
    ["#verdict", [false, true]], ["#check-lines", [true, false]], ["h1", [true, false]],
    ["#image-rows td", [true, false]], ["#toolbar", [false, false]], ["#open", [false, false]]]) {
    assert.deepEqual(await litOver(selector), lit, selector);
  }
  await page.evaluate(() => document.dispatchEvent(new DragEvent("dragleave", { bubbles: true,
    relatedTarget: null })));
  assert.deepEqual(await page.$eval("body", (b) => [b.classList.contains("drop-open"),
    document.getElementById("files").classList.contains("drop-add")]), [false, false]);
  const before = await pageImage();
  await page.$eval("#toolbar-result", (e) => { e.textContent = ""; });
  await dropFile(path.join(fixtures, "notes.txt"), "#toolbar");
  await dropFile(path.join(fixtures, "damaged.d88"), "#rename");
  assert.deepEqual(await pageImage(), before);
  assert.equal(await page.$eval("#toolbar-result", (e) => e.textContent), "");
  assert.equal(await page.$eval("#file-name", (e) => e.textContent), "sample.d88");
});

check("keyboard: the images by number and name, Enter renames, the focus to the next row after " +
  "a removal", async () => {
  await openFixture(path.join(examples, "game.d88"));
  const tree = await page.accessibility.snapshot();
  const radios = [];
  const walk = (node) => {
    if (node.role === "radio") radios.push(node.name);
    (node.children || []).forEach(walk);
  };
  walk(tree);
  assert.deepEqual(radios, ["Image 0: GAME DISK 1, 2D", "Image 1: GAME DISK 2, 2D"]);
  await diskWith([["A.TXT", "a\r\n"], ["B.TXT", "b\r\n"], ["C.TXT", "c\r\n"]]);
  await page.focus("#file-rows tr:nth-child(2) input.pick");
  await page.keyboard.press("Space");
  await page.$eval("#rename-to", (e) => { e.value = ""; });
  await page.focus("#rename-to");
  await page.keyboard.type("D.TXT");
  assert.equal(await saysNext(() => page.keyboard.press("Enter")), "B.TXT is named D.TXT now.");
  assert.deepEqual(await rowNames(), ["A.TXT", "D.TXT", "C.TXT"]);
  await page.focus("#file-rows tr:nth-child(2) input.pick");
  await page.keyboard.press("Space");
  await page.focus("#remove");
  assert.match(await saysNext(() => page.keyboard.press("Enter")), /D\.TXT is removed/);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
    "Select C.TXT");
});

check("previews: Shift_JIS text with each line end; a binary in hex with its Shift_JIS beside " +
  "it, a large one paged", async () => {
  const texts = path.join(fixtures, "texts.d88");
  await openFixture(texts);
  const open = async (name) => {
    await page.click(`#file-rows button[aria-label='Preview ${name}']`);
    await page.waitForFunction(() => document.getElementById("preview").open);
  };
  for (const name of ["CRLF.TXT", "CR.TXT", "LF.TXT"]) {
    await open(name);
    assert.equal(await page.$eval("#preview-text", (e) => e.textContent), "日本語\nテキスト\nEND\n", name);
    assert.equal(await page.$eval("#preview-name", (e) => e.textContent), name);
    if (name === "CRLF.TXT") await assertAccessible("a text's preview");
    await page.click("#preview-close");
  }
  await open("BIN.DAT");
  assert.deepEqual((await page.$eval("#preview-text", (e) => e.textContent)).split("\n"), [
    "00000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................",
    "00010  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  ................",
    "00020  42 41 53 49 43 20 B9 DE B0 D1 20 93 FA 96 7B 8C  BASIC ｹﾞｰﾑ 日本語",
    "00030  EA                                                "]);
  await assertAccessible("a binary's preview");
  await page.click("#preview-close");
  await open("BIG.DAT");
  const big = writtenBy("d88extract", [], texts).get(hex("BIG.DAT"));
  const hexOf = (at) => Array.from(big.subarray(at, at + 16), (b) => b.toString(16).toUpperCase()
    .padStart(2, "0")).join(" ");
  for (let pageNumber = 1; pageNumber <= 5; pageNumber += 1) {
    if (pageNumber > 1) await page.click("#preview-next");
    const at = (pageNumber - 1) * 4096;
    assert.match(await page.$eval("#preview-page", (e) => e.textContent),
      new RegExp(`^Page ${pageNumber} of 5 `));
    const first = (await page.$eval("#preview-text", (e) => e.textContent)).split("\n")[0];
    assert.equal(first.slice(0, 54), `${at.toString(16).toUpperCase().padStart(5, "0")}  ${hexOf(at)}`);
  }
  assert.equal(await page.$eval("#preview-page", (e) => e.textContent),
    "Page 5 of 5 (bytes 16,384 to 19,999)");
  assert.equal(await page.$eval("#preview-next", (e) => e.disabled), true);
  await page.click("#preview-close");
});

// The modification day of each file of a zip, from its central directory: name to
// [year, month, day], time of day 0 asked.
function zipDays(bytes) {
  const days = new Map();
  for (let at = 0; at + 46 <= bytes.length; at += 1) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) continue;
    const time = bytes.readUInt16LE(at + 12);
    const date = bytes.readUInt16LE(at + 14);
    const name = bytes.subarray(at + 46, at + 46 + bytes.readUInt16LE(at + 28)).toString("utf8");
    days.set(name, [1980 + (date >> 9), (date >> 5) & 15, date & 31, time]);
  }
  return days;
}

check("the zip dates each file by its stamp", async () => {
  for (const file of [path.join(fixtures, "verdict.d88"), path.join(examples, "sample.d88")]) {
    await openFixture(file);
    const days = zipDays((await download("#zip")).bytes);
    // Each entry's name in the zip: the name its download button gives it.
    const hosts = new Map(await page.$$eval("#file-rows tr", (trs) => trs.map((tr) => [
      tr.querySelector("td.name").textContent,
      tr.querySelector("button").getAttribute("aria-label").replace(/^Download /, "")])));
    for (const line of infoLines(file).slice(0, -1)) {
      const [, stored, yy, mm, dd] = line.match(/^\s*\d+\s+(\S+)\s+(\w\w)\/(\w\w)\/(\w\w)/);
      const name = hosts.get(stored);
      const year = Number(yy) >= 80 ? 1900 + Number(yy) : 2000 + Number(yy);
      if (yy === "00" && mm === "00") {
        assert.notDeepEqual(days.get(name).slice(0, 3), [2000, 0, 0], name);
      } else {
        assert.deepEqual(days.get(name), [year, Number(mm), Number(dd), 0], name);
      }
    }
  }
});

// d88info --map's lines of the tracks (the header and the legend left off).
function mapLines(image) {
  let out;
  try {
    out = execFileSync(path.join(build, "d88info"), ["--map", image], { encoding: "latin1" });
  } catch (e) {
    out = e.stdout; // status 2: a sector short or missing
  }
  return out.split("\n").slice(1).filter((line) => /^\s+\d+  /.test(line));
}

// Opens `file` and holds its map against d88info --map's: the same letter in every cell, each
// kind in the legend's colour, every sector of one file in one colour, none a colour of the
// legend's other kinds.
const mapKinds = { s: "system", d: "directory", ".": "free", x: "short", "-": "missing",
  "=": "fat", "#": "bad", "?": "lost", "!": "shared", "*": "unsound" };
async function assertMapAsInfo(file) {
  await openFixture(file);
  const cells = await page.$$eval("#map-grid .cell", (cs) => cs.map((c) => ({
    track: Number(c.dataset.track), symbol: c.dataset.symbol, file: Number(c.dataset.file),
    kind: c.classList[1], colour: getComputedStyle(c).backgroundColor })));
  const lines = [];
  for (const c of cells) {
    lines[c.track] = (lines[c.track] || `${String(c.track).padStart(5)}  `) + c.symbol;
  }
  const name = path.basename(file);
  assert.deepEqual(lines, mapLines(file), name);
  const legend = new Map(await page.$$eval(".map-legend .cell", (cs) => cs.map((c) =>
    [c.className.replace(/^cell /, ""), getComputedStyle(c).backgroundColor])));
  const others = new Set(Object.values(mapKinds).map((k) => legend.get(k)));
  const fileColours = new Map();
  for (const c of cells) {
    const kind = mapKinds[c.symbol];
    if (kind) {
      assert.equal(c.colour, legend.get(kind), `${name}: ${c.symbol} at track ${c.track}`);
    } else {
      assert.ok(!others.has(c.colour), `${name}: file ${c.file} at track ${c.track}`);
      assert.equal(fileColours.get(c.file) || c.colour, c.colour, `${name}: file ${c.file}`);
      fileColours.set(c.file, c.colour);
    }
  }
}

check("the map: each sector as d88info --map has it, coloured by what holds it (a file's symbol " +
  "never a kind's, on a 128-file disk too); the file under the pointer named; the selected " +
  "files lit", async () => {
  for (const file of [path.join(fixtures, "damaged.d88"), path.join(examples, "damaged.d88"),
    path.join(fixtures, "verdict.d88"), path.join(examples, "sample.d88"),
    path.join(fixtures, "lost-directory.d88"), path.join(fixtures, "many.d88")]) {
    await assertMapAsInfo(file);
  }
  // The damage under the pointer, named; a click on a file's name lights its sectors alone.
  await openFixture(path.join(fixtures, "damaged.d88"));
  for (const [sector, words] of [[6, "Track 2, sector 6: LOST.DAT, missing"],
    [4, "Track 2, sector 4: CUT.DAT, short: part of the sector is missing"],
    [1, "Track 2, sector 1: GOOD.TXT"], [16, "Track 2, sector 16: free"]]) {
    await page.$eval(`#map-grid .cell[data-track='2'][data-sector='${sector}']`, (c) =>
      c.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    assert.equal(await page.$eval("#map-under", (e) => e.textContent), words);
  }
  await page.click("#file-rows tr:nth-child(2) td.name");
  const lit = await page.$$eval("#map-grid .cell.lit", (cs) => cs.map((c) =>
    `${c.dataset.track}:${c.dataset.sector}`));
  assert.deepEqual(lit, ["2:2", "2:3", "2:4", "2:5"]);
  assert.match(await page.$eval("#map-summary", (e) => e.textContent),
    /^Map of \d+ tracks of 16 sectors: \d+ held by files, \d+ free, 1 short \(track 2 sector 4\), 1 missing \(track 2 sector 6\)\.$/);
  await assertAccessible("a damaged disk's map, a file lit");
});

// d88info -f's lines of a FAT disk's entries and its summary (the two header lines left off).
function fatInfoLines(image) {
  return infoLines(image).slice(1);
}

// The page's rows of an MS-DOS disk's tree, written as d88info -f writes its lines (names of
// ASCII): each row's path is its name's tooltip; and the summary.
async function pageTreeLines() {
  const rows = await page.$$eval("#file-rows tr", (trs) => trs.map((tr) => {
    const [, name, bytes, date, time, attributes, cluster, fate] = tr.children;
    const long = name.querySelector(".long-name");
    return [name.title, bytes.dataset.bytes, date.textContent, time.textContent,
      attributes.textContent, cluster.textContent, fate.textContent,
      long ? long.textContent.replace(/^ \(long name (.*)\)$/, "$1") : ""];
  }));
  const lines = rows.map(([where, bytes, date, time, attributes, cluster, fate, long]) =>
    `${where.padEnd(24)}  ${bytes.padStart(10)}  ${date.padEnd(10)} ${time.padEnd(8)}  ` +
    `${attributes.padEnd(6)}  ${cluster.padStart(7)}  ${fate}${long ? `  (long name '${long}')` : ""}`);
  return [...lines, await page.$eval("#directory-status", (e) => e.textContent)];
}

// What `d88cp ARGS` leaves in a directory of its own, folders and all: path (hex; a folder's
// with "/" after it, and no bytes) to contents.
function treeBy(args) {
  const dir = fs.mkdtempSync(path.join(work, "tree-"));
  try {
    execFileSync(path.join(build, "d88cp"), args, { cwd: dir, stdio: "pipe" });
  } catch (e) {
    // a file that comes out short: what was written counts
  }
  const files = new Map();
  const walk = (at, prefix) => {
    for (const e of fs.readdirSync(at, { withFileTypes: true })) {
      const where = prefix + e.name;
      if (e.isDirectory()) {
        files.set(utf8Hex(`${where}/`), Buffer.alloc(0));
        walk(path.join(at, e.name), `${where}/`);
      } else {
        files.set(utf8Hex(where), fs.readFileSync(path.join(at, e.name)));
      }
    }
  };
  walk(dir, "");
  return files;
}

// An MS-DOS disk the programs make: a 2HD FAT disk with TOP.BIN (3,000 bytes, clusters 2 to 4)
// at the top, the folders DOCS, DOCS/OLD and EMPTY, and a file in each of the first two.
function fatFixture(dir) {
  const disk = path.join(dir, "fat.d88");
  const day = new Date(2001, 2, 4, 10, 20, 30).getTime() / 1000;
  const file = (name, bytes) => {
    const at = path.join(dir, name);
    fs.writeFileSync(at, bytes);
    fs.utimesSync(at, day, day);
    return at;
  };
  const top = file("TOP.BIN", Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 13) & 0xFF)));
  const a = file("A.TXT", "a file in DOCS\r\n");
  const b = file("B.TXT", "an old file\r\n");
  for (const [program, args] of [["d88format", ["-t", "2HD", "-F", "fat", "-L", "WORK", disk]],
    ["d88put", ["-q", disk, top]], ["d88mkdir", [disk, "DOCS", "DOCS/OLD", "EMPTY"]],
    ["d88put", ["-q", "-D", "DOCS", disk, a]], ["d88put", ["-q", "-D", "DOCS/OLD", disk, b]]]) {
    assert.equal(write(program, args).status, 0, `${program} ${args.join(" ")}`);
  }
  return disk;
}

check("an MS-DOS disk: its tree as d88info -f lists it, folders closed and opened from the " +
  "keyboard; the zip of all and of a folder hold what d88cp -u writes", async () => {
  const dir = fs.mkdtempSync(path.join(work, "fat-"));
  const disk = fatFixture(dir);
  await openFixture(disk);
  assert.deepEqual(await pageImageLines(page), infoImageLines(disk));
  assert.match((await pageImageLines(page))[0], / fat$/);
  assert.deepEqual(await pageTreeLines(), fatInfoLines(disk));
  await assertAccessible("an MS-DOS disk's tree");
  const shown = () => page.$$eval("#file-rows tr", (trs) => trs.filter((tr) => !tr.hidden)
    .map((tr) => tr.querySelector("td.name").title));
  const toggle = "#file-rows button[aria-label='Folder DOCS']";
  await page.focus(toggle);
  await page.keyboard.press("Enter");
  assert.deepEqual(await shown(), ["TOP.BIN", "DOCS", "EMPTY"]);
  assert.equal(await page.$eval(toggle, (b) => b.getAttribute("aria-expanded")), "false");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
    "Folder DOCS");
  await assertAccessible("a folder closed");
  await page.keyboard.press("Space");
  assert.equal((await shown()).length, 6);
  assert.equal(await page.$eval(toggle, (b) => b.getAttribute("aria-expanded")), "true");
  const zip = await zipOfPage();
  assert.equal(zip.name, "fat-0.zip");
  assertSameFiles(zip.files, treeBy(["-u", disk]), "the zip of all");
  const folder = await download("#file-rows button[aria-label='Download the folder DOCS as a zip']");
  const inFolder = new Map();
  for (const [name, bytes] of Object.entries(fflate.unzipSync(folder.bytes))) {
    inFolder.set(utf8Hex(name), Buffer.from(bytes));
  }
  assertSameFiles(inFolder, treeBy(["-u", disk, "DOCS"]), "the zip of DOCS");
  // Each file dated by its stamp, to the two seconds a DOS stamp keeps.
  const days = zipDays(zip.bytes || (await download("#zip")).bytes);
  assert.deepEqual(days.get("DOCS/OLD/B.TXT"), [2001, 3, 4, (10 << 11) | (20 << 5) | 15]);
});

check("a damaged MS-DOS disk, opened as an HDM file: its fates as d88info -f has them", async () => {
  const dir = fs.mkdtempSync(path.join(work, "fat-damaged-"));
  const disk = fatFixture(dir);
  const hdm = path.join(dir, "broken.hdm");
  assert.equal(write("d88conv", [disk, hdm]).status, 0);
  // TOP.BIN's chain, 2 -> 3 -> 4, broken after cluster 3 in both FATs (at 1,024 and 3,072).
  const raw = fs.readFileSync(hdm);
  for (const fat of [1024, 3072]) {
    raw[fat + 4] &= 0x0F;
    raw[fat + 5] = 0;
  }
  fs.writeFileSync(hdm, raw);
  await openFixture(hdm);
  assert.deepEqual(await pageImageLines(page), infoImageLines(hdm));
  const lines = await pageTreeLines();
  assert.deepEqual(lines, fatInfoLines(hdm));
  assert.match(lines[0], /^TOP\.BIN .* short 2048$/);
  assert.match(await page.$eval("#verdict", (e) => e.textContent), /1 damaged/);
  const checked = await page.$$eval("#check-lines li", (items) => items.map((i) => i.textContent));
  assert.deepEqual(checked, checkLines(hdm, 0));
});

check("the map of an MS-DOS disk: the boot sector, FATs, root directory and each chain's " +
  "clusters as d88info --map has them; a lost, a cross-linked and an unsound sector named " +
  "under the pointer; a file clicked in the tree lit", async () => {
  const dir = fs.mkdtempSync(path.join(work, "fat-map-"));
  const disk = fatFixture(dir);
  await assertMapAsInfo(disk);
  // The 2HD disk: 1,024-byte sectors, 8 a track, a FAT of 2 sectors at logical sectors 1 and 3,
  // the root at 5 to 10, cluster 2 at 11. TOP.BIN has clusters 2 to 4, DOCS/A.TXT 8 and
  // DOCS/OLD/B.TXT 9. The record of logical sector L is the (L % 8)th of track L / 8.
  const image = fs.readFileSync(disk);
  const record = (logical) => image.readUInt32LE(0x20 + 4 * Math.floor(logical / 8)) +
    (logical % 8) * (16 + 1024);
  for (const fat of [1, 3]) {
    const at = record(fat) + 16;
    // TOP.BIN's chain ends at cluster 3 (entry 3 free): cluster 4 is in no chain.
    image[at + 4] &= 0x0F;
    image[at + 5] = 0;
    // DOCS/A.TXT's chain goes on into cluster 9, DOCS/OLD/B.TXT's (entry 8 says 9).
    image[at + 12] = 0x09;
    image[at + 13] &= 0xF0;
  }
  // Cluster 2's record read with a data CRC error.
  image[record(11) + 8] = 0xB0;
  const damaged = path.join(dir, "damaged-fat.d88");
  fs.writeFileSync(damaged, image);
  await assertMapAsInfo(damaged);
  assert.deepEqual(mapLines(damaged).slice(0, 3),
    ["    0  s====ddd", "    1  ddd*0?12", "    2  54!....."]);
  for (const [track, sector, words] of [
    [1, 4, "Track 1, sector 4: TOP.BIN, not sound: the disk says it was read with an error"],
    [1, 6, "Track 1, sector 6: a lost cluster: in use, but in no file's chain"],
    [2, 3, "Track 2, sector 3: DOCS/OLD/B.TXT and DOCS/A.TXT, cross-linked: both chains hold " +
      "this cluster"],
    [0, 2, "Track 0, sector 2: a copy of the FAT"], [0, 6, "Track 0, sector 6: the root directory"],
    [2, 1, "Track 2, sector 1: EMPTY"], [2, 4, "Track 2, sector 4: a free cluster"]]) {
    await page.$eval(`#map-grid .cell[data-track='${track}'][data-sector='${sector}']`, (c) =>
      c.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    assert.equal(await page.$eval("#map-under", (e) => e.textContent), words);
  }
  // DOCS/A.TXT clicked in the tree: its cluster 8, and cluster 9 that its chain goes on into.
  await page.click("#file-rows tr[data-position='4'] td.name > span:not(.long-name)");
  const lit = await page.$$eval("#map-grid .cell.lit", (cs) => cs.map((c) =>
    `${c.dataset.track}:${c.dataset.sector}`));
  assert.deepEqual(lit, ["2:2", "2:3"]);
  assert.match(await page.$eval("#map-summary", (e) => e.textContent),
    /^Map of 154 tracks of 8 sectors: \d+ held by files and folders, \d+ free, 1 not sound \(track 1 sector 4\), 1 lost \(track 1 sector 6\), 1 cross-linked \(track 2 sector 3\)\.$/);
  await assertAccessible("an MS-DOS disk's map, damaged, a file lit");
});

// Makes a new blank disk of the kind `kind` (the value of its choice) named `name`.
async function newDiskOf(kind, name) {
  await page.click("#new-disk");
  await page.select("#new-kind", kind);
  await newDisk(name);
}

check("writing on an MS-DOS disk: a new 2HD disk, a folder, files added into it, one renamed, " +
  "one removed, undone and redone; the disk as d88format -F fat, d88mkdir, d88put -D, d88mv and " +
  "d88rm make it; a name that is no 8.3 name refused in the page's words", async () => {
  const dir = fs.mkdtempSync(path.join(work, "fat-put-"));
  const a = path.join(dir, "A.TXT");
  const b = path.join(dir, "B.TXT");
  const long = path.join(dir, "LONGNAME.TEXT");
  fs.writeFileSync(a, "into DOCS\r\n");
  fs.writeFileSync(b, Buffer.alloc(5000, 7));
  fs.writeFileSync(long, "x");
  const day = new Date(2010, 5, 7, 8, 9, 10).getTime() / 1000;
  for (const f of [a, b, long]) fs.utimesSync(f, day, day);
  await newDiskOf("2", "WORK");
  await page.$eval("#folder-name", (e) => { e.value = "DOCS"; });
  assert.equal(await saysNext(() => page.click("#make-folder")), "The folder DOCS is made.");
  const docs = await page.$eval("#into option:nth-child(2)", (o) => o.value);
  await page.select("#into", docs);
  assert.match(await saysNext(() => dropFile([a, b], "#file-table")), /on the disk now in DOCS/);
  await page.click("#file-rows input[aria-label='Select DOCS/B.TXT']");
  await page.$eval("#rename-to", (e) => { e.value = "C.TXT"; });
  assert.equal(await saysNext(() => page.click("#rename")), "DOCS/B.TXT is named DOCS/C.TXT now.");
  await page.click("#file-rows input[aria-label='Select DOCS/A.TXT']");
  assert.match(await saysNext(() => page.click("#remove")), /DOCS\/A\.TXT is removed/);
  assert.match(await saysNext(() => page.click("#undo")), /^Undone/);
  assert.ok((await pageTreeLines()).some((l) => l.startsWith("DOCS/A.TXT ")));
  assert.match(await saysNext(() => page.click("#redo")), /^Redone/);
  const refused = await saysNext(() => dropFile(long, "#file-table"));
  assert.match(refused, /^DOCS\/LONGNAME\.TEXT can't be a name on this MS-DOS disk: at most 3 bytes go after the dot\.$/);
  assert.equal(write("d88put", [path.join(dir, "x.d88"), long]).status, 1);
  await page.click("#file-rows input[aria-label='Select DOCS']");
  const notEmpty = await saysNext(() => page.click("#remove"));
  assert.match(notEmpty, /^The folder DOCS is not empty\.Remove it with all it holds$/);
  await assertAccessible("an MS-DOS disk's refusal");
  const image = await download("#download-image");
  const got = path.join(dir, "page.d88");
  fs.writeFileSync(got, image.bytes);
  const made = path.join(dir, "made.d88");
  for (const [program, args] of [["d88format", ["-t", "2HD", "-F", "fat", "-L", "WORK", made]],
    ["d88mkdir", [made, "DOCS"]], ["d88put", ["-q", "-D", "DOCS", made, a, b]],
    ["d88mv", [made, "DOCS/B.TXT", "DOCS/C.TXT"]], ["d88rm", [made, "DOCS/A.TXT"]]]) {
    assert.equal(write(program, args).status, 0, `${program} ${args.join(" ")}`);
  }
  // The folder is stamped with the time it was made, which differs between the two.
  const unstamped = (lines) => lines.map((l) => l.replace(/^(DOCS {20}.{14})\S+ \S+/, "$1-"));
  assert.deepEqual(unstamped(fatInfoLines(got)), unstamped(fatInfoLines(made)));
  assertSameFiles(treeBy([got]), treeBy([made]), "the files d88cp takes out");
  assert.match(run("d88info", ["-c", got]), /no problems found/);
  // A name already in the folder: Keep both puts the new file there under a free 8.3 name.
  const again = path.join(fs.mkdtempSync(path.join(work, "fat-keep-")), "C.TXT");
  fs.writeFileSync(again, "another C\r\n");
  assert.match(await saysNext(() => dropFile(again, "#file-table")),
    /^DOCS\/C\.TXT is already on the disk\.ReplaceKeep both/);
  assert.equal(await page.$eval("#keep-name", (e) => e.value), "C~1.TXT");
  assert.match(await saysAfter(() => page.click("#toolbar-result button:nth-of-type(2)")),
    /^C~1\.TXT is on the disk now in DOCS/);
  assert.ok((await pageTreeLines()).some((l) => /^DOCS\/C~1\.TXT +11 /.test(l)));
});

// Gives the entry `stored` (11 bytes) of the D88 file `file` the VFAT long name `name` (ASCII, at
// most 13 characters: one part): the part goes in the entry's slot, the entry into the next,
// which must be free.
function giveLongName(file, stored, name) {
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf(Buffer.from(stored, "latin1"));
  assert.ok(at >= 0 && bytes[at + 32] === 0, stored);
  const entry = Buffer.from(bytes.subarray(at, at + 32));
  let sum = 0;
  for (let i = 0; i < 11; i += 1) sum = (((sum & 1) << 7) + (sum >> 1) + entry[i]) & 0xFF;
  const part = Buffer.alloc(32, 0);
  part[0] = 0x41; // the last part, number 1
  part[11] = 0x0F;
  part[13] = sum;
  [1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30].forEach((offset, k) => {
    part.writeUInt16LE(k < name.length ? name.charCodeAt(k) : k === name.length ? 0 : 0xFFFF,
      offset);
  });
  part.copy(bytes, at);
  entry.copy(bytes, at + 32);
  fs.writeFileSync(file, bytes);
}

check("an MS-DOS disk's warnings: a file changed before 1980 or after 2107 stamped at the " +
  "nearest end, and a rename that drops a long name, said in d88put's and d88mv's words", async () => {
  const dir = fs.mkdtempSync(path.join(work, "fat-warn-"));
  const early = path.join(dir, "EARLY.TXT");
  const late = path.join(dir, "LATE.TXT");
  fs.writeFileSync(early, "1975\r\n");
  fs.writeFileSync(late, "2110\r\n");
  fs.utimesSync(early, new Date(1975, 0, 2, 3, 4, 5), new Date(1975, 0, 2, 3, 4, 5));
  fs.utimesSync(late, new Date(2110, 0, 2, 3, 4, 5), new Date(2110, 0, 2, 3, 4, 5));
  const made = path.join(dir, "made.d88");
  assert.equal(write("d88format", ["-t", "2HD", "-F", "fat", "-L", "WORK", made]).status, 0);
  const put = spawnSync(path.join(build, "d88put"), ["-q", made, "EARLY.TXT", "LATE.TXT"],
    { cwd: dir, encoding: "utf8" });
  assert.equal(put.status, 0, put.stderr);
  const putWarnings = put.stderr.split("\n").filter(Boolean).map((l) => l.replace(/^d88put: /, ""));
  assert.equal(putWarnings.length, 2, put.stderr);
  await newDiskOf("2", "WORK");
  const said = await saysNext(() => dropFile([early, late], "#file-table"));
  assert.equal(said, `EARLY.TXT, LATE.TXT are on the disk now. ${putWarnings.join(" ")}`);
  const got = path.join(dir, "page.d88");
  fs.writeFileSync(got, (await download("#download-image")).bytes);
  assert.deepEqual(fatInfoLines(got), fatInfoLines(made));
  // A new 8.3 name drops the long name: a long name belongs to one 8.3 name.
  const named = path.join(dir, "named.d88");
  assert.equal(write("d88format", ["-t", "2HD", "-F", "fat", named]).status, 0);
  assert.equal(write("d88put", ["-q", named, path.join(dir, "EARLY.TXT")]).status, 0);
  giveLongName(named, "EARLY   TXT", "Early one.txt");
  assert.match(run("d88info", ["-f", named]), /long name 'Early one\.txt'/);
  const copy = path.join(dir, "copy.d88");
  fs.copyFileSync(named, copy);
  const moved = spawnSync(path.join(build, "d88mv"), [copy, "EARLY.TXT", "FIRST.TXT"],
    { encoding: "utf8" });
  assert.equal(moved.status, 0, moved.stderr);
  await openFixture(named);
  await page.click("#file-rows input[aria-label='Select EARLY.TXT']");
  await page.$eval("#rename-to", (e) => { e.value = "FIRST.TXT"; });
  assert.equal(await saysNext(() => page.click("#rename")),
    `EARLY.TXT is named FIRST.TXT now. ${moved.stderr.replace(/^d88mv: /, "").trim()}`);
});

check("other formats opened directly (NFD, IMD, FDI, HDM, raw by its name): listed and checked " +
  "as d88info lists and checks them, converted to D88 in memory; a damaged one refused in " +
  "d88info's words", async () => {
  const dir = fs.mkdtempSync(path.join(work, "formats-"));
  const sample = path.join(examples, "sample.d88");
  const fat = fatFixture(dir);
  // A 640 KB MS-DOS disk's raw image is as long as the run file system's 2DD: its boot sector
  // makes it the FAT disk, as d88conv takes it.
  const dos = path.join(dir, "dos.d88");
  assert.equal(write("d88format", ["-t", "2DD", "-F", "fat", dos]).status, 0);
  assert.equal(write("d88put", ["-q", dos, path.join(dir, "TOP.BIN")]).status, 0);
  for (const [from, to, fs_] of [[sample, "sample.nfd", "runs"], [sample, "sample.imd", "runs"],
    [sample, "sample.fdi", "runs"], [dos, "dos.img", "fat"], [fat, "fat.2hd", "fat"],
    [fat, "fat.hdm", "fat"], [fat, "fat.imd", "fat"]]) {
    const file = path.join(dir, to);
    assert.equal(write("d88conv", [from, file]).status, 0, to);
    await openFixture(file);
    assert.match(await page.$eval("#open-result", (e) => e.textContent),
      new RegExp(`^${to.replace(".", "\\.")}: an? .*, converted to D88`), to);
    assert.deepEqual(await pageImageLines(page), infoImageLines(file), to);
    assert.match((await pageImageLines(page))[0], new RegExp(` ${fs_}$`), to);
    assert.deepEqual(fs_ === "fat" ? await pageTreeLines() : await pageLines(page),
      fs_ === "fat" ? fatInfoLines(file) : infoLines(file), to);
    const checked = await page.$$eval("#check-lines li", (items) => items.map((i) => i.textContent));
    assert.deepEqual(checked, checkLines(file, 0), to);
    assert.equal(await page.$eval("#file-name", (e) => e.textContent), to.replace(/\.\w+$/, ".d88"));
  }
  await assertAccessible("a converted file open");
  const cut = path.join(dir, "cut.fdi");
  const whole = fs.readFileSync(path.join(dir, "sample.fdi"));
  fs.writeFileSync(cut, whole.subarray(0, whole.length - 100));
  const said = await saysNext(() => openFixture(cut), "open-result");
  const why = run("d88info", [cut]).match(/can't be read as FDI: (.*)\n/)[1];
  assert.equal(said, `cut.fdi can't be read as FDI: ${why}. fat.d88 is still open, as it was.`);
});

check("the open disk downloaded in each format d88conv writes, the bytes d88conv --to writes; " +
  "a format that can't hold the disk refused in the page's words", async () => {
  const dir = fs.mkdtempSync(path.join(work, "export-"));
  const sample = path.join(examples, "sample.d88");
  const fat = fatFixture(dir);
  // An IMD file's signature line carries the time it was written.
  const unstamped = (bytes) => Buffer.from(bytes.toString("latin1")
    .replace(/^IMD ([^:]*): [^\r\n]*/, "IMD $1:"), "latin1");
  for (const [file, format, to, ending] of [[sample, "raw", "raw", ".img"],
    [sample, "FDI", "fdi", ".fdi"], [sample, "NFD r0", "nfd", ".nfd"], [sample, "IMD", "imd", ".imd"],
    [fat, "HDM", "hdm", ".hdm"], [fat, "FDI", "fdi", ".fdi"], [fat, "raw", "raw", ".img"]]) {
    await openFixture(file);
    await page.select("#export-format", format);
    const got = await download("#export");
    const base = path.basename(file, ".d88");
    assert.equal(got.name, `${base}${ending}`);
    const out = path.join(dir, `${base}-by-d88conv${ending}`);
    const conv = spawnSync(path.join(build, "d88conv"), ["--to", to, file, out], { encoding: "utf8" });
    assert.equal(conv.status, 0, `${format}`);
    assert.ok(unstamped(got.bytes).equals(unstamped(fs.readFileSync(out))), `${base} as ${format}`);
    const shown = await page.$eval("#toolbar-result", (e) => e.textContent);
    assert.match(shown,
      new RegExp(`^${base}${ending.replace(".", "\\.")} is downloaded, image 0 as ${format}`));
    // The disk name and write-protect flag the format has no place for, in d88conv's words.
    const header = [...conv.stderr.matchAll(/image 0: (its (?:disk name|write-protect flag) .*)\n/g)]
      .map((m) => m[1]);
    assert.equal(header.length, ["FDI", "raw", "HDM"].includes(format) ? 1 : 0, `${base} as ${format}`);
    for (const lost of header) assert.ok(shown.includes(lost), `${shown}: ${lost}`);
  }
  await openFixture(sample);
  await page.select("#export-format", "HDM");
  const said = await saysNext(() => page.click("#export"));
  const why = write("d88conv", ["--to", "hdm", sample, path.join(dir, "no.hdm")]).said
    .match(/can't be written as HDM: (.*); convert it/)[1];
  assert.equal(said, `Image 0 can't be downloaded as HDM: ${why}. Download it as D88 or IMD instead.`);
  await assertAccessible("a format's refusal");
});

check("the screenshots: the first view, a damaged disk, an MS-DOS disk's tree, a phone", async () => {
  await reload();
  await page.setViewport({ width: 900, height: 700 });
  await page.screenshot({ path: path.join(work, "screenshot-first.png") });
  await openFixture(path.join(examples, "damaged.d88"));
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(work, "screenshot-damaged.png"), fullPage: true });
  await openFixture(fatFixture(fs.mkdtempSync(path.join(work, "shot-"))));
  await page.evaluate(() => document.getElementById("files").scrollIntoView());
  await page.screenshot({ path: path.join(work, "screenshot-fat.png") });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1 });
  await openFixture(path.join(fixtures, "japanese.d88"));
  await page.evaluate(() => document.getElementById("files").scrollIntoView());
  await page.screenshot({ path: path.join(work, "screenshot-phone.png") });
  await page.setViewport({ width: 1000, height: 900 });
});

check("no request leaves 127.0.0.1, and none is made after the page has loaded", async () => {
  const away = requests.filter((r) => !r.url.startsWith(base) && !r.url.startsWith("blob:" + base.slice(0, -1)));
  assert.deepEqual(away.map((r) => r.url), []);
  const late = requests.filter((r) => r.late && !r.url.startsWith("blob:"));
  assert.deepEqual(late.map((r) => r.url), []);
});

// Run last: it stops the server.
check("offline once loaded: the service worker's files with the server gone; installable",
  async () => {
    const other = await browser.newPage();
    try {
      await other.goto(base);
      await other.waitForSelector("body[data-ready]");
      await other.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const cdp = await other.target().createCDPSession();
      const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, []);
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await other.setOfflineMode(true);
      await other.reload();
      await other.waitForSelector("body[data-ready]");
      await other.click("#sample");
      await other.waitForSelector("#file-rows tr");
      assert.equal(await other.$$eval("#file-rows tr", (trs) => trs.length), 4);
    } finally {
      await other.close();
    }
  });

async function main() {
  fs.mkdirSync(fixtures, { recursive: true });
  execFileSync(path.join(build, "web", "web_fixtures"), [fixtures]);
  const served = await serve(dist);
  server = served.server;
  base = served.base;
  const args = ["--headless=new", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-gpu"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM, args });
  let failed = 0;
  try {
    page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 900 });
    page.on("request", (r) => requests.push({ url: r.url(), late: ready }));
    page.on("pageerror", (e) => { failed += 1; console.log(`not ok - the page threw: ${e.message}`); });
    downloads = await browser.target().createCDPSession();
    await page.goto(base);
    await page.waitForSelector("body[data-ready]");
    ready = true;
    for (const { name, body } of checks) {
      try {
        await body();
        console.log(`ok - ${name}`);
      } catch (e) {
        failed += 1;
        console.log(`not ok - ${name}\n  ${String(e.stack || e).split("\n").join("\n  ")}`);
      }
    }
  } finally {
    await browser.close();
    if (server.listening) server.close();
  }
  // (process.exit could cut off what is still on its way down a pipe.)
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((e) => {
  console.log(`not ok - ${e.stack || e}`);
  process.exitCode = 1;
});

// The page in headless Chromium, held against the programs: what it lists against d88info -f and
// -c, what it lets one download against the files d88extract and d88cp -u write, the images it
// writes and its refusals against d88format, d88put, d88rm and d88mv.
//   node run.js DIST BUILD WORK
// DIST is the built page, BUILD the native build, WORK a scratch directory (the screenshot
// of the page with the sample open is left there as screenshot.png).
"use strict";
const assert = require("assert/strict");
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");
const fflate = require("fflate");
const { serve } = require("./server");

const [dist, build, work] = process.argv.slice(2).map((p) => path.resolve(p));
const fixtures = path.join(work, "fixtures");
const examples = path.join(__dirname, "..", "..", "examples");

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
// summary.
async function pageLines(page) {
  const rows = await page.$$eval("#file-rows tr", (trs) =>
    trs.map((tr) => Array.from(tr.children, (td) => td.textContent)));
  const lines = rows.map(([position, name, date, track, sector, bytes, fate]) =>
    `${position.padStart(3)}  ${name.padEnd(16)}  ${date}   ${track}  ${sector}  ` +
    `${bytes.padStart(5)}  ${fate}`);
  return [...lines, await page.$eval("#directory-status", (e) => e.textContent)];
}

// The page's image rows, and d88info's lines of the images, each with its names decoded and
// its runs of spaces as one (a Japanese name takes fewer characters than columns).
async function pageImageLines(page) {
  const rows = await page.$$eval("#image-rows tr", (trs) =>
    trs.map((tr) => Array.from(tr.children, (td) => td.textContent)));
  // The write-protect cell is d88info's byte and a word for it.
  return rows.map((row) => ` ${row.slice(0, 6).join(" ")}`.replace(/ (yes|no)\b/, "")
    .replace(/ +/g, " "));
}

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

const checks = [];
function check(name, body) {
  checks.push({ name, body });
}

let page;
let base;
let downloads;
let ready = false;
const requests = [];

async function openFixture(file) {
  await page.$eval("#status", (e) => { e.textContent = ""; });
  const input = await page.$("#file");
  await input.uploadFile(file);
  await page.waitForFunction((name) => document.getElementById("status").textContent
    .startsWith(name), {}, path.basename(file));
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
  await page.keyboard.press("Tab"); // on to "open the sample"
  assert.equal(await page.evaluate(() => document.activeElement.id), "sample");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#file-rows tr");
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
    assert.match(await page.$eval("#image-rows td:nth-child(4)", (e) => e.textContent),
      new RegExp(` ${shown}$`));
  }
});

check("a directory that can't be read: the words of d88info -f, and nothing to take out",
  async () => {
    const lost = path.join(fixtures, "lost-directory.d88");
    await openFixture(lost);
    const said = await page.$eval("#directory-status", (e) => e.textContent);
    assert.ok(run("d88info", ["-f", lost]).toLowerCase().includes(said.toLowerCase()), said);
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

// Waits for the page to say something new; gives what it said.
async function saysNext(action) {
  await page.$eval("#status", (e) => { e.textContent = ""; });
  await action();
  await page.waitForFunction(() => document.getElementById("status").textContent !== "");
  return page.$eval("#status", (e) => e.textContent);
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

check("a file dropped on the box opens", async () => {
  await page.$eval("#status", (e) => { e.textContent = ""; });
  await dropFile(path.join(fixtures, "damaged.d88"), "#drop p");
  await page.waitForFunction(() => document.getElementById("status").textContent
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
    await page.$eval("#new-name", (e) => { e.value = "WORK"; });
    assert.match(await saysNext(() => page.click("#new-disk")), /new blank disk/);
    assert.match(await saysNext(() => dropFile([prog, notes], "#file-table")), /put on image 0/);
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

check("writing: the programs' refusals in their words, the image as it was", async () => {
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
  for (const [file, args] of [[one, [disk, one]], [big, [disk, big]]]) {
    const said = await saysNext(() => dropFile(file, "#file-table"));
    const program = write("d88put", args);
    assert.equal(program.status, 1);
    assert.equal(`d88put: ${said}\n`, program.said);
  }
  await page.click("#file-rows tr:nth-child(1) input.pick");
  await page.$eval("#rename-to", (e) => { e.value = "ONE.TXT"; });
  const said = await saysNext(() => page.click("#rename"));
  assert.equal(`d88mv: ${said}\n`, write("d88mv", [disk, "ONE.TXT", "ONE.TXT"]).said);
  assert.ok((await download("#download-image")).bytes.equals(before));
  assert.ok(fs.readFileSync(disk).equals(before));
  const locked = path.join(fixtures, "japanese.d88");
  await openFixture(locked);
  await page.click("#file-rows tr:nth-child(1) input.pick");
  const refused = await saysNext(() => page.click("#remove"));
  assert.equal(`d88rm: ${refused.replace("'japanese.d88'", `'${locked}'`)}\n`,
    write("d88rm", [locked, "*"]).said);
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
    assert.throws(() => execFileSync(path.join(build, "d88info"), [file], { stdio: "pipe" }),
      (e) => /is not a D88 image: |holds no disk image/.test(e.stderr.toString()));
    await openFixture(file);
    // The page says why, in d88info's words.
    const status = await page.$eval("#status", (e) => e.textContent);
    assert.ok(status.startsWith(`${name} is not a D88 image`), status);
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

check("the screenshot of the sample", async () => {
  await openFixture(path.join(examples, "sample.d88"));
  await page.$$eval("#new-name, #rename-to", (inputs) => inputs.forEach((e) => { e.value = ""; }));
  await page.setViewport({ width: 900, height: 700 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(work, "screenshot.png"), fullPage: true });
});

check("no request leaves 127.0.0.1, and none is made after the page has loaded", async () => {
  const away = requests.filter((r) => !r.url.startsWith(base) && !r.url.startsWith("blob:" + base.slice(0, -1)));
  assert.deepEqual(away.map((r) => r.url), []);
  const late = requests.filter((r) => r.late && !r.url.startsWith("blob:"));
  assert.deepEqual(late.map((r) => r.url), []);
});

async function main() {
  fs.mkdirSync(fixtures, { recursive: true });
  execFileSync(path.join(build, "web", "web_fixtures"), [fixtures]);
  const { server, base: url } = await serve(dist);
  base = url;
  const args = ["--headless=new", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-gpu"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM, args });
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
    server.close();
  }
  // (process.exit could cut off what is still on its way down a pipe.)
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((e) => {
  console.log(`not ok - ${e.stack || e}`);
  process.exitCode = 1;
});

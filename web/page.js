// The page's script: hands the chosen file to the library (d88web.cpp, compiled to WebAssembly)
// and shows what it says. Nothing leaves the machine: the file goes into the library's
// in-memory file system, and downloads are made here as blobs.
//
// Nothing a person did is lost by mistake: a file that fails to open leaves the open disk as it
// was, every change is kept as a whole image for undo and redo, and whatever would drop changes
// not yet downloaded asks first (the tab warns on closing). Each action's answer is shown beside
// the control that was used, in a live region, in the page's own words.
"use strict";

(async function () {
  const $ = (id) => document.getElementById(id);

  // An answer beside the control that was used: `where` is "open" (the bar at the top) or
  // "toolbar" (the changes' bar, which stays in view over the list). `extra` are elements put
  // after the words (the ways out of a refusal).
  function say(where, text, error, ...extra) {
    const out = $(where === "open" ? "open-result" : "toolbar-result");
    const words = document.createElement("span");
    words.textContent = text;
    out.replaceChildren(words, ...extra);
    out.classList.toggle("error", Boolean(error));
    out.classList.toggle("done", !error && text !== "");
    // The other bar's old answer is no longer about what was just done.
    const other = $(where === "open" ? "toolbar-result" : "open-result");
    other.replaceChildren();
    other.classList.remove("error", "done");
  }

  let lib;
  try {
    lib = await createD88Web();
  } catch (e) {
    // Opened as a file rather than served, the browser refuses to load the library.
    say("open", `The page's library did not load (${e.message || e}): serve the page over HTTP.`,
      true);
    return;
  }
  const open = lib.cwrap("d88webOpen", "number", ["string"]);
  const files = lib.cwrap("d88webFiles", "number", ["number"]);
  const read = lib.cwrap("d88webRead", "number", ["number", "number"]);
  const checkOf = lib.cwrap("d88webCheck", "number", ["number"]);
  const format = lib.cwrap("d88webFormat", "number", ["number", "string"]);
  const stage = lib.cwrap("d88webStage", "number", ["string", "string", "number", "number",
    "number"]);
  const put = lib.cwrap("d88webPut", "number", ["number", "number", "number", "string"]);
  const remove = lib.cwrap("d88webRemove", "number", ["number", "number", "string", "string"]);
  const rename = lib.cwrap("d88webRename", "number", ["number", "number", "number", "string",
    "string"]);
  const storedHex = lib.cwrap("d88webStoredName", "string", ["string"]);
  const mapOf = lib.cwrap("d88webMap", "number", ["number"]);
  // The edits of an MS-DOS (FAT) disk, and the disk written in another format.
  const stageTime = lib.cwrap("d88webStageTime", "number", ["number", "number", "number"]);
  const fatPut = lib.cwrap("d88webFatPut", "number", ["number", "number", "number", "number",
    "string"]);
  const fatRemove = lib.cwrap("d88webFatRemove", "number", ["number", "number", "string", "number",
    "string"]);
  const fatRename = lib.cwrap("d88webFatRename", "number", ["number", "number", "number", "string",
    "string"]);
  const fatMakeFolder = lib.cwrap("d88webFatMakeFolder", "number", ["number", "number", "number",
    "string", "number", "number", "number", "number", "number", "number", "string"]);
  const exportAs = lib.cwrap("d88webExport", "number", ["number", "string", "string"]);
  const exportBytes = lib.cwrap("d88webExportBytes", "number", []);
  // The page's file: what was opened, with the changes made to it. A file being opened is
  // tried at its own path first, so that one that is no image never takes the open one's place.
  const imagePath = "/image.d88";
  // The trial file keeps the ending of the file's name, which tells a raw image or an HDM file
  // from others of its size, as the programs tell them.
  const trialPath = (name) => `/trial${(name.match(/\.[A-Za-z0-9]{1,4}$/) || [".d88"])[0].toLowerCase()}`;
  const bytesAt = lib.cwrap("d88webBytes", "number", []);
  const call = (fn, ...args) => JSON.parse(lib.UTF8ToString(fn(...args)));
  const number = (n) => n.toLocaleString("en-US");

  let fileName = "";
  let chosen = 0;
  let listing = null;
  let images = [];
  let opened = false;
  // What d88info -c says first of a file converted from another format, while it is open.
  let conversionLines = [];
  // The folders of an MS-DOS disk that are closed in its tree, by path.
  const closedFolders = new Set();
  const isFat = () => Boolean(listing && listing.fs === "fat");

  // What has been done to the open file, as whole images: the undo list (oldest first) and the
  // redo list. Each state has a number; the one last downloaded (or opened) is the saved one.
  const historyBytes = 64 * 1024 * 1024;
  const historyCount = 100;
  let undoList = [];
  let redoList = [];
  let state = 0;
  let states = 0;
  let savedState = 0;
  const unsaved = () => opened && state !== savedState;

  function trimHistory() {
    let total = undoList.reduce((sum, s) => sum + s.bytes.length, 0) +
      redoList.reduce((sum, s) => sum + s.bytes.length, 0);
    while (undoList.length > historyCount || (total > historyBytes && undoList.length > 0)) {
      total -= undoList.shift().bytes.length;
    }
  }

  function historyState() {
    $("undo").disabled = undoList.length === 0;
    $("redo").disabled = redoList.length === 0;
    $("undo").textContent = undoList.length ? `Undo ${undoList[undoList.length - 1].what}` : "Undo";
    $("redo").textContent = redoList.length ? `Redo ${redoList[redoList.length - 1].what}` : "Redo";
    $("unsaved").hidden = !unsaved();
  }

  function cell(row, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    // Names are Japanese text: a font for Japanese shows their kanji as Japan writes them.
    if (className && className.split(" ").includes("name")) td.lang = "ja";
    row.appendChild(td);
    return td;
  }

  function button(text, label, action) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    if (label) b.setAttribute("aria-label", label);
    b.addEventListener("click", action);
    return b;
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The file at directory position `position` as d88extract writes it, or null.
  function fileBytes(position) {
    const size = read(chosen, position);
    if (size < 0) return null;
    const at = bytesAt();
    return lib.HEAPU8.slice(at, at + size);
  }

  // d88info -c's report, with the directory of image `index`: each finding a line, then the count.
  function showCheck(index) {
    const report = call(checkOf, index);
    $("check-image").textContent = String(index);
    const lines = $("check-lines");
    lines.replaceChildren();
    for (const line of conversionLines) {
      const item = document.createElement("li");
      item.textContent = line;
      item.className = "finding";
      lines.appendChild(item);
    }
    report.lines.forEach((line, i) => {
      const item = document.createElement("li");
      item.textContent = line;
      if (i < report.lines.length - 1) item.className = "finding";
      lines.appendChild(item);
    });
    $("check").hidden = false;
  }

  const plural = (n, one, many) => `${number(n)} ${n === 1 ? one : many}`;

  // The directory in one plain sentence: how many files, how many come out whole, and what is
  // wrong with the others and what can still be had of them.
  function verdict(list) {
    const all = list.files.filter((f) => !f.isDirectory);
    const folders = list.files.length - all.length;
    const inFolders = folders > 0 ? ` in ${plural(folders, "folder", "folders")} and the top one` : "";
    if (all.length === 0) return `No files${inFolders}: the disk is empty.`;
    // A file a later one of its name replaces still comes out whole, on its own.
    const whole = all.filter((f) => f.fateKind === "ok");
    const short = all.filter((f) => f.fateKind === "short" || f.fateKind === "loops");
    const shared = all.filter((f) => f.fateKind === "shared");
    const unreadable = all.filter((f) => f.fateKind === "unreadable" || f.fateKind === "read-error");
    const empty = all.filter((f) => f.fateKind === "empty");
    const parts = [`${number(whole.length)} whole`];
    const damaged = short.length + unreadable.length;
    if (damaged > 0) {
      let about;
      if (damaged === 1 && short.length === 1) {
        about = `its last ${plural(short[0].size - short[0].arrived, "byte is", "bytes are")} ` +
          "missing; you can still download what there is";
      } else if (damaged === 1) {
        about = "it can't be read at all";
      } else {
        const said = [];
        if (short.length > 0) {
          said.push(`${short.length === 1 ? short[0].name : plural(short.length, "", "of them")
            .trim()} ${short.length === 1 ? "lacks" : "lack"} part of ${short.length === 1 ? "its" :
            "their"} bytes and can still be downloaded as far as ${short.length === 1 ? "it goes" :
            "they go"}`);
        }
        if (unreadable.length > 0) {
          said.push(`${unreadable.length === 1 ? unreadable[0].name :
            plural(unreadable.length, "", "of them").trim()} can't be read at all`);
        }
        about = said.join("; ");
      }
      parts.push(`${number(damaged)} damaged (${about})`);
    }
    if (shared.length > 0) {
      parts.push(`${number(shared.length)} sharing clusters with another file (their bytes may ` +
        "be the other's)");
    }
    if (empty.length > 0) parts.push(`${number(empty.length)} empty`);
    let text = `${plural(all.length, "file", "files")}${inFolders}: ${parts.join(", ")}.`;
    const twice = all.filter((f) => f.replacedBy >= 0);
    if (twice.length > 0) {
      text += ` ${plural(twice.length, "file has", "files have")} a later file of the same name, ` +
        "which the zip of all holds in its place.";
    }
    return text;
  }

  // The map of image `index`, d88info --map's cells drawn in colour: a column per track, a row
  // per sector (16 on the run file system, the disk's own 8, 9 or 18 on an MS-DOS disk). A cell
  // is damage by what its record is (short, missing, not sound), else what holds it.
  const holderKinds = { s: "system", d: "directory", f: "file", ".": "free", "=": "fat", "#": "bad",
    "?": "lost", "!": "shared" };
  const stateKinds = { x: "short", "-": "missing", "*": "unsound" };
  let mapCells = [];
  let mapFat = false;
  function showMap(index) {
    const map = call(mapOf, index);
    mapFat = map.fs === "fat";
    $("map-image").textContent = String(index);
    for (const item of document.querySelectorAll(".map-legend .fat-only")) item.hidden = !mapFat;
    for (const item of document.querySelectorAll(".map-legend .runs-only")) item.hidden = mapFat;
    const grid = $("map-grid");
    grid.style.gridTemplateRows = `repeat(${map.sectors}, 0.7rem)`;
    const cells = [];
    const count = { file: 0, free: 0, bad: 0, short: [], missing: [], unsound: [], lost: [],
      shared: [] };
    for (let k = 0; k < map.tracks * map.sectors; k += 1) {
      const symbol = map.symbols[k];
      const file = map.files[k];
      const cell = document.createElement("span");
      const kind = stateKinds[map.states[k]] || holderKinds[map.holders[k]];
      cell.className = `cell ${kind}${kind === "file" ? ` f${file % 8}` : ""}`;
      cell.dataset.track = String(Math.floor(k / map.sectors));
      cell.dataset.sector = String((k % map.sectors) + 1);
      cell.dataset.symbol = symbol;
      cell.dataset.file = String(file);
      cell.dataset.other = String(map.others[k]);
      if (kind === "file") count.file += 1;
      if (kind === "free") count.free += 1;
      if (kind === "bad") count.bad += 1;
      if (Array.isArray(count[kind])) {
        count[kind].push(`track ${cell.dataset.track} sector ${cell.dataset.sector}`);
      }
      cells.push(cell);
    }
    grid.replaceChildren(...cells);
    mapCells = cells;
    const damage = [["short", count.short], ["missing", count.missing],
      ["not sound", count.unsound], ["lost", count.lost], ["cross-linked", count.shared]]
      .filter(([, l]) => l.length)
      .map(([what, list]) => `${list.length} ${what} (${list.slice(0, 8).join(", ")}` +
        `${list.length > 8 ? ", …" : ""})`);
    $("map-summary").textContent = `Map of ${map.tracks} tracks of ${map.sectors} sectors: ` +
      `${count.file} held by ${mapFat ? "files and folders" : "files"}, ${count.free} free` +
      `${count.bad ? `, ${count.bad} marked bad` : ""}` +
      `${damage.length ? `, ${damage.join(", ")}` : ", none damaged"}.`;
    $("map-under").textContent = "\u00a0";
    $("map").hidden = false;
  }

  // What holds the cell under the pointer, in words.
  function cellWords(cell) {
    const kind = cell.classList[1];
    const entryAt = (position) => (listing && listing.files ?
      listing.files.find((f) => f.position === position) : null);
    const nameOf = (entry) => (mapFat ? entry.path : entry.name);
    const entry = entryAt(Number(cell.dataset.file));
    const other = entryAt(Number(cell.dataset.other));
    const holders = mapFat ? { system: "the boot sector", directory: "the root directory",
      fat: "a copy of the FAT", free: "a free cluster", bad: "a cluster marked bad",
      lost: "a lost cluster: in use, but in no file's chain" } :
      { system: "the system's track", directory: "the directory", free: "free" };
    let holder = entry ? nameOf(entry) : holders[kind] || "nothing";
    if (entry && other) {
      holder = `${nameOf(entry)} and ${nameOf(other)}, cross-linked: both chains hold this cluster`;
    }
    const state = kind === "short" ? ", short: part of the sector is missing" :
      kind === "missing" ? ", missing" :
      kind === "unsound" ? ", not sound: the disk says it was read with an error" : "";
    return `Track ${cell.dataset.track}, sector ${cell.dataset.sector}: ${holder}${state}`;
  }
  $("map-grid").addEventListener("mouseover", (e) => {
    if (e.target.classList.contains("cell")) $("map-under").textContent = cellWords(e.target);
  });

  // The selected files' sectors, outlined on the map.
  function lightMap() {
    const lit = new Set(selected());
    for (const cell of mapCells) {
      cell.classList.toggle("lit", lit.has(Number(cell.dataset.file)) ||
        lit.has(Number(cell.dataset.other)));
    }
  }

  function showFiles(index, focusRow) {
    const changed = index !== chosen;
    chosen = index;
    for (const row of $("image-rows").children) {
      const here = Number(row.dataset.index) === index;
      row.classList.toggle("chosen", here);
      row.querySelector("input").checked = here;
    }
    const image = images.find((i) => i.index === index);
    // The override is for the image it was ticked for: another image starts without it.
    if (changed) $("force").checked = false;
    $("force-label").hidden = !image || image.writeProtect === 0;
    $("image-number").textContent = String(index);
    listing = call(files, index);
    showMap(index);
    showCheck(index);
    const rows = $("file-rows");
    rows.replaceChildren();
    $("files").hidden = false;
    $("runs-head").hidden = isFat();
    $("fat-head").hidden = !isFat();
    showFolders();
    if (!listing.directory) {
      $("verdict").textContent = `The directory of image ${index} can't be read, so no file ` +
        "can be taken out.";
      // d88info -f's words: no file system it knows (with why), or the run file system's
      // directory that can't be read.
      $("directory-status").textContent = listing.reason ||
        `The directory of image ${index} can't be read: a sector of track 1 is missing or short`;
      $("file-table").hidden = true;
      $("zip").disabled = true;
      selectionChanged();
      return;
    }
    $("file-table").hidden = false;
    $("verdict").textContent = `${isFat() ? `An MS-DOS disk, ${listing.label ?
      `volume label ${listing.label}` : "with no volume label"}. ` : ""}${verdict(listing)}`;
    $("directory-status").textContent = listing.summary;
    $("zip").disabled = !listing.files.some((f) => f.comesOut && !f.isDirectory);
    if (isFat()) {
      showTree(rows);
      if (focusRow !== undefined) focusAfter(rows, focusRow);
      selectionChanged();
      return;
    }
    for (const f of listing.files) {
      const row = document.createElement("tr");
      row.dataset.position = String(f.position);
      const pick = cell(row, "", "pick");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.className = "pick";
      box.dataset.position = String(f.position);
      box.setAttribute("aria-label", `Select ${f.name}`);
      box.addEventListener("change", selectionChanged);
      pick.appendChild(box);
      cell(row, String(f.position), "number position");
      // A click on the name selects the file, and so lights its sectors on the map.
      cell(row, f.name, "name").addEventListener("click", () => box.click());
      // The day with its century; a stamp that is no date as its bytes, as d88info shows it.
      const date = cell(row, f.day || f.date, "date mono");
      date.title = `stamp ${f.date}`;
      cell(row, String(f.trackNumber), "number track").title = `hex ${f.track}`;
      cell(row, String(f.sectorNumber), "number sector").title = `hex ${f.sector}`;
      cell(row, number(f.size), "number size").dataset.bytes = String(f.size);
      cell(row, f.fate, f.whole ? "fate" : "fate fate-bad");
      const actions = cell(row, "", "actions");
      if (f.written) {
        actions.appendChild(button("Download", `Download ${f.hostName}`, () => {
          const bytes = fileBytes(f.position);
          if (bytes) download(f.hostName, bytes);
        }));
        actions.appendChild(button("Preview", `Preview ${f.name}`, () => preview(f)));
      }
      rows.appendChild(row);
    }
    if (focusRow !== undefined) focusAfter(rows, focusRow);
    selectionChanged();
  }

  // After a removal, the focus on the row that took the removed one's place.
  function focusAfter(rows, focusRow) {
    const boxes = Array.from(rows.querySelectorAll("input.pick")).filter((b) => !b.closest("tr").hidden);
    if (boxes.length > 0) boxes[Math.min(focusRow, boxes.length - 1)].focus();
    else $("add-input").focus();
  }

  // The folders of an MS-DOS disk, as the choice of where added files and new folders go.
  function showFolders() {
    $("into-label").hidden = !isFat();
    $("folder-tools").hidden = !isFat();
    const into = $("into");
    const was = into.dataset.path || "";
    const top = document.createElement("option");
    top.value = "-1";
    top.textContent = "the top folder";
    const options = [top];
    if (isFat()) {
      for (const f of listing.files.filter((e) => e.isDirectory && e.fateKind === "empty")) {
        const option = document.createElement("option");
        option.value = String(f.position);
        option.dataset.path = f.path;
        option.textContent = f.path;
        options.push(option);
      }
    }
    into.replaceChildren(...options);
    // The folder chosen stays chosen while it is there (by its path: positions move).
    const again = options.find((o) => o.dataset.path && o.dataset.path === was);
    into.value = again ? again.value : "-1";
    into.dataset.path = again ? again.dataset.path : "";
  }
  $("into").addEventListener("change", () => {
    const option = $("into").selectedOptions[0];
    $("into").dataset.path = option && option.dataset.path ? option.dataset.path : "";
  });
  const intoFolder = () => Number($("into").value || -1);

  // The entries of an MS-DOS disk as a tree: each folder's row with a button that opens and
  // closes it, the rows of what it holds below it, indented. Every folder starts open, so that
  // the rows are d88info -f's lines.
  function showTree(rows) {
    const byPosition = new Map(listing.files.map((f) => [f.position, f]));
    const depth = (f) => (f.parent < 0 ? 0 : depth(byPosition.get(f.parent)) + 1);
    const hiddenBy = (f) => {
      for (let p = f.parent; p >= 0; p = byPosition.get(p).parent) {
        if (closedFolders.has(byPosition.get(p).path)) return true;
      }
      return false;
    };
    for (const f of listing.files) {
      const row = document.createElement("tr");
      row.dataset.position = String(f.position);
      row.dataset.parent = String(f.parent);
      row.hidden = hiddenBy(f);
      const pick = cell(row, "", "pick");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.className = "pick";
      box.dataset.position = String(f.position);
      box.setAttribute("aria-label", `Select ${f.path}`);
      box.addEventListener("change", selectionChanged);
      pick.appendChild(box);
      const name = cell(row, "", "name tree");
      name.title = f.path;
      name.style.paddingLeft = `${0.6 + depth(f) * 1.4}rem`;
      if (f.isDirectory) {
        const open = !closedFolders.has(f.path);
        const toggle = button(open ? "▾" : "▸", `Folder ${f.path}`, () => {
          if (closedFolders.has(f.path)) closedFolders.delete(f.path);
          else closedFolders.add(f.path);
          const rowsNow = $("file-rows");
          const focus = rowsNow.querySelector(`tr[data-position='${f.position}'] button.toggle`);
          rowsNow.replaceChildren();
          showTree(rowsNow);
          selectionChanged();
          const again = rowsNow.querySelector(`tr[data-position='${f.position}'] button.toggle`);
          if (again && focus) again.focus();
        });
        toggle.className = "toggle";
        toggle.setAttribute("aria-expanded", String(open));
        name.appendChild(toggle);
      }
      const label = document.createElement("span");
      label.textContent = f.name;
      label.addEventListener("click", () => box.click());
      name.appendChild(label);
      if (f.longName) {
        const long = document.createElement("span");
        long.className = "long-name";
        long.textContent = ` (long name ${f.longName})`;
        name.appendChild(long);
      }
      const size = cell(row, f.isDirectory ? "" : number(f.size), "number size");
      size.dataset.bytes = String(f.size);
      cell(row, f.day, "date mono");
      cell(row, f.time, "time mono");
      cell(row, f.attributes, "attributes mono");
      cell(row, f.cluster, "number cluster");
      cell(row, f.fate, f.whole ? "fate" : "fate fate-bad");
      const actions = cell(row, "", "actions");
      if (f.written) {
        const host = f.hostName.slice(f.hostName.lastIndexOf("/") + 1);
        actions.appendChild(button("Download", `Download ${f.hostName}`, () => {
          const bytes = fileBytes(f.position);
          if (bytes) download(host, bytes);
        }));
        actions.appendChild(button("Preview", `Preview ${f.path}`, () => preview(f)));
      } else if (f.isDirectory && f.comesOut) {
        actions.appendChild(button("Download", `Download the folder ${f.hostName} as a zip`,
          () => zipOf(f)));
      }
      rows.appendChild(row);
    }
  }

  const hex = (byte) => byte.toString(16).toUpperCase().padStart(2, "0");
  const kilobytes = (bytes) => `${number(Math.round(bytes / 1024))} KB`;

  function showImages(result, index) {
    images = result.images;
    const rows = $("image-rows");
    rows.replaceChildren();
    for (const image of result.images) {
      const row = document.createElement("tr");
      row.dataset.index = String(image.index);
      const first = cell(row, "");
      const label = document.createElement("label");
      const radio = document.createElement("input");
      radio.type = "radio";
      radio.name = "image";
      radio.value = String(image.index);
      const media = image.mediaName ? `${image.mediaName}, ${kilobytes(image.capacity)}` :
        `unknown media, ${kilobytes(image.capacity)}`;
      // Numbered from 0, as the programs number them.
      radio.setAttribute("aria-label",
        `Image ${image.index}: ${image.name || "no name"}, ${image.mediaName || "unknown media"}`);
      radio.addEventListener("change", () => showFiles(image.index));
      label.append(radio, ` ${image.index}`);
      first.appendChild(label);
      cell(row, image.name, "name");
      cell(row, media, "media").title = `media byte ${hex(image.media)}`;
      cell(row, image.writeProtect !== 0 ? "yes" : "no", "write-protect").title =
        `write-protect byte ${hex(image.writeProtect)}`;
      cell(row, number(image.size), "number size").dataset.bytes = String(image.size);
      cell(row, String(image.tracks), "number");
      // The file system, as d88info's table names it.
      cell(row, image.fs, "fs").title = { runs: "the disk's own file system", fat: "MS-DOS (FAT12)",
        "-": "no file system the programs know" }[image.fs] || "";
      rows.appendChild(row);
    }
    $("images").hidden = false;
    if (result.images.length > 0) {
      chosen = -1; // so that the override starts off
      showFiles(result.images.some((image) => image.index === index) ? index : 0);
    }
  }

  // Shows the page's file as it now is, image `index` chosen.
  function showImage(index, focusRow) {
    const result = call(open, imagePath);
    $("file-name").textContent = fileName;
    opened = result.status === "ok";
    $("files").hidden = true;
    $("check").hidden = true;
    $("map").hidden = true;
    if (opened) {
      const keepForce = $("force").checked;
      showImages(result, index);
      $("force").checked = keepForce && index === chosen;
      if (focusRow !== undefined) showFiles(chosen, focusRow);
    }
    writingState();
    historyState();
  }

  // Asks before what would drop changes not yet downloaded; true to go on. A disk with no such
  // changes goes on at once.
  function confirmDiscard(doing) {
    if (!unsaved()) return Promise.resolve(true);
    const dialog = $("confirm");
    $("confirm-text").textContent = `${fileName} has changes that are not downloaded yet. ` +
      `${doing} drops them.`;
    return new Promise((resolve) => {
      const done = (yes) => {
        $("confirm-yes").onclick = null;
        $("confirm-no").onclick = null;
        dialog.oncancel = null;
        dialog.close();
        resolve(yes);
      };
      $("confirm-yes").onclick = () => done(true);
      $("confirm-no").onclick = () => done(false);
      dialog.oncancel = (e) => { e.preventDefault(); done(false); };
      dialog.showModal();
      $("confirm-no").focus();
    });
  }

  // A new file in the page: no history, nothing unsaved, no override.
  function begin(name) {
    fileName = name;
    closedFolders.clear();
    undoList = [];
    redoList = [];
    state = ++states;
    savedState = state;
    $("force").checked = false;
    $("new-form").hidden = true;
    showImage(0);
  }

  // Opens `bytes` as the file `name`; `where` is the bar that answers. A file that is no image
  // leaves the open one as it was.
  async function openBytes(name, bytes, where) {
    const trial = trialPath(name);
    lib.FS.writeFile(trial, bytes);
    const result = call(open, trial);
    // The library follows the file last opened: back to the page's own, whatever happens next.
    const back = () => { if (opened) call(open, imagePath); };
    const still = opened ? ` ${fileName} is still open, as it was.` : "";
    if (result.status !== "ok") {
      lib.FS.unlink(trial);
      back();
      // The library's reasons, in d88info's words ("is not a D88 image: ...").
      say(where, result.status === "not-d88" ? `${name} ${result.reasons}.${still}` :
        result.status === "unreadable-format" ? `${name} can't be read as ${result.format}: ` +
        `${result.reasons}.${still}` : `${name} can't be read.${still}`, true);
      return false;
    }
    if (!(await confirmDiscard(`Opening ${name}`))) {
      lib.FS.unlink(trial);
      back();
      say(where, `${name} was not opened: ${fileName} is still open with its changes.`);
      return false;
    }
    // A file of another format is now the D88 file it converts to: the page shows and changes
    // that, and downloads it as D88 (or in a format chosen).
    lib.FS.rename(trial, imagePath);
    const d88Name = result.converted ? `${name.replace(/\.[^.]*$/, "")}.d88` : name;
    conversionLines = result.conversion || [];
    begin(d88Name);
    const count = result.images.length;
    say("open", result.converted ? `${name}: ${result.convertedWords} (${result.converted}), ` +
      "converted to D88 here " +
      `in memory (nothing is written). Its changes are made to the D88 disk, which “Download the ` +
      `image” gives as ${d88Name}; “Download in that format” writes it in another.` :
      `${name}: ${plural(count, "image", "images")}.`);
    return true;
  }

  // The entries ticked in the directory, by position.
  function selected() {
    return Array.from(document.querySelectorAll("#file-rows input.pick:checked"),
      (box) => Number(box.dataset.position));
  }

  function selectionChanged() {
    const count = selected().length;
    const readable = opened && listing && listing.directory;
    $("remove").disabled = !readable || count === 0;
    $("rename").disabled = !readable || count !== 1;
    $("remove").textContent = count > 1 ? `Remove the ${count} selected` : "Remove the selected";
    lightMap();
  }

  function writingState() {
    $("add-input").disabled = !opened;
    $("add-files").classList.toggle("disabled", !opened);
    $("download-image").disabled = !opened;
    selectionChanged();
  }

  const limit = "at most 16 bytes: 16 letters or half-width kana, or 8 kanji";

  // The page's own words for a refusal of the library's (`result`), with `name` the file or name
  // the person gave.
  function refusalWords(result) {
    const name = result.name;
    switch (result.refusal) {
      case "write-protected":
        return `Image ${chosen} is write-protected, so it was not changed. To change it all the ` +
          "same, tick “Change this write-protected image all the same”.";
      case "unconvertible":
        return `${name} has characters a disk's names can't hold: only letters, digits, ` +
          "kana and kanji of Shift_JIS.";
      case "name-on-disk":
        return `${name} is already on the disk.`;
      case "same-name":
        return `Two of the files would have the name ${name}: add them one at a time.`;
      case "too-large":
        return `${name} is too large: a file on this disk has at most 65,535 bytes (64 KB).`;
      case "directory-full":
        return `${name} was not added: the disk's directory is full (it holds at most 128 ` +
          "files). Remove one to make room.";
      case "disk-full":
        return `${name} does not fit: it needs ${kilobytes(result.needed * 256)} in one piece, ` +
          `and the largest free space on the disk is ${kilobytes(result.largest * 256)}.`;
      case "bad-name":
        if (result.fault === "too-long") return `The name ${name} is too long: ${limit}.`;
        if (result.fault === "empty") return "A name needs at least one character.";
        if (result.fault === "dot-name") return "“.” and “..” can't be names of files.";
        return `The name ${name} holds a control character (byte ${hex(result.byte)}), which no ` +
          "name can hold.";
      case "short-name":
        return `${name} can't be a name on this MS-DOS disk: ${shortNameFault(result.fault)}.`;
      case "folder-full":
        return `The top folder of this MS-DOS disk is full (${name || "/"}): make a folder for ` +
          "the new files, or remove some.";
      case "fat-disk-full":
        return `It does not fit: it needs ${plural(result.needed, "cluster", "clusters")} and ` +
          `${plural(result.free, "is", "are")} free on the disk.`;
      case "too-large-for-disk":
        return `${name} is larger than this disk can hold.`;
      case "not-empty":
        return `The folder ${name} is not empty.`;
      case "into-itself":
        return `${name} can't be moved into itself.`;
      case "damaged-fat":
        return `This MS-DOS disk is damaged where the change would go, so the page does not ` +
          "change it: a change could lose files. You can still take the files out.";
      case "no-fat":
        return `Image ${chosen} holds no MS-DOS file system the page can change.`;
      case "other-format":
        return `Image ${chosen} is a disk of another format (not 16 sectors of 256 bytes a ` +
          "track), so the page does not change it.";
      case "unsound-directory":
      case "hidden-entries":
        return `The directory of image ${chosen} is damaged, so the page does not change this ` +
          "disk: a change could lose files. You can still take the files out.";
      default:
        return result.message;
    }
  }

  // Why a name is no 8.3 name, by the library's kind of fault.
  function shortNameFault(fault) {
    return ["it is no name", "it needs a name before the dot", "at most 8 bytes go before the " +
      "dot (8 letters, or 4 kanji)", "at most 3 bytes go after the dot", "a name has at most one dot",
      "it holds a character no MS-DOS name may hold", "it mixes capital and small letters, which " +
      "an MS-DOS name can't keep: give it in capitals", "it ends in half a kanji",
      "“.” and “..” are no names"][fault] || "it is no 8.3 name";
  }

  // Runs `change` (a call of the library that edits the page's file) as one step of the history
  // named `what`; on success shows the file again and says `done`, on refusal says why (with
  // `waysOut`, the elements offering another try, when given). True when it was done.
  function edit(what, change, done, waysOut, focusRow) {
    const before = lib.FS.readFile(imagePath);
    const result = change();
    if (!result.ok) {
      say("toolbar", refusalWords(result), true, ...(waysOut ? waysOut(result) : []));
      return false;
    }
    undoList.push({ bytes: before, state, what, chosen });
    redoList = [];
    trimHistory();
    state = ++states;
    showImage(chosen, focusRow);
    // A warning of the change in the writers' words, as d88put and d88mv give it.
    const warned = (result.warning || "").split("\n").filter(Boolean).map((line) => {
      const warning = document.createElement("span");
      warning.className = "warning";
      warning.textContent = ` ${line}`;
      return warning;
    });
    say("toolbar", done, false, ...warned);
    return true;
  }

  function step(from, to, verb) {
    const last = from.pop();
    to.push({ bytes: lib.FS.readFile(imagePath), state, what: last.what, chosen });
    lib.FS.writeFile(imagePath, last.bytes);
    state = last.state;
    showImage(last.chosen);
    say("toolbar", `${verb}: ${last.what}.`);
  }
  $("undo").addEventListener("click", () => { if (undoList.length) step(undoList, redoList, "Undone"); });
  $("redo").addEventListener("click", () => { if (redoList.length) step(redoList, undoList, "Redone"); });

  const force = () => ($("force").checked ? 1 : 0);

  // The bytes of the name `name` on the disk (Shift_JIS), or -1 when it can't be stored.
  function storedLength(name) {
    const stored = storedHex(name);
    return stored === "-" ? -1 : stored.length / 2;
  }

  // A free name for a second file of the name `name`: NAME~1.EXT, NAME~2.EXT, ..., the name's
  // stem cut short so that it fits the 16 bytes, none a name on the disk or in `taken`.
  function freeName(name, taken) {
    const dot = name.lastIndexOf(".");
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : "";
    const folder = intoFolder();
    const here = listing ? listing.files.filter((f) => !isFat() || f.parent === folder) : [];
    const onDisk = new Set([...here.map((f) => f.name), ...taken]);
    // On an MS-DOS disk the name is 8.3: the stem and its ~K within 8 bytes.
    const fits = (candidate) => {
      const length = storedLength(candidate);
      if (!isFat()) return length > 0 && length <= 16;
      const at = candidate.lastIndexOf(".");
      return length > 0 && storedLength(at > 0 ? candidate.slice(0, at) : candidate) <= 8;
    };
    for (let k = 1; k < 1000; k += 1) {
      let cut = Array.from(stem);
      let candidate;
      do {
        candidate = `${cut.join("")}~${k}${extension}`;
        cut = cut.slice(0, -1);
      } while (!fits(candidate) && cut.length > 0);
      if (fits(candidate) && !onDisk.has(candidate)) {
        return candidate;
      }
    }
    return "";
  }

  // Puts `list` ({name, bytes, lastModified}) on the chosen image; a name already on the disk
  // is offered Replace, or Keep both under a free name the person may change.
  function putList(list, replace) {
    list.forEach((file, k) => {
      const filePath = `/put-${k}`;
      lib.FS.writeFile(filePath, file.bytes);
      // The date stamp is the file's day in local time, as d88put takes it.
      const day = new Date(file.lastModified);
      stage(filePath, file.name, day.getFullYear(), day.getMonth() + 1, day.getDate());
      // An MS-DOS disk keeps the time of day too.
      stageTime(day.getHours(), day.getMinutes(), day.getSeconds());
    });
    const names = list.map((f) => f.name).join(", ");
    const what = list.length === 1 ? `adding ${names}` : `adding ${list.length} files`;
    const into = isFat() && intoFolder() >= 0 ? ` in ${$("into").dataset.path}` : "";
    return edit(what, () => (isFat() ? call(fatPut, chosen, force(), intoFolder(), replace ? 1 : 0,
      fileName) : call(put, chosen, force(), replace ? 1 : 0, fileName)),
      `${names} ${list.length === 1 ? "is" : "are"} on the disk now${into}.`, (result) => {
        if (result.refusal !== "name-on-disk") return [];
        // On an MS-DOS disk the refusal names the path: the file's own name is its last part.
        const clash = result.name.slice(result.name.lastIndexOf("/") + 1);
        const replaceButton = button("Replace", `Replace ${clash} on the disk`, () => {
          putList(list, true);
        });
        const other = document.createElement("input");
        other.id = "keep-name";
        other.size = 16;
        other.lang = "ja";
        other.value = freeName(clash, list.map((f) => f.name));
        const otherLabel = document.createElement("label");
        otherLabel.htmlFor = "keep-name";
        otherLabel.textContent = "the new one as";
        const keep = button("Keep both", `Keep both, the new file as the name given`, () => {
          const renamed = list.map((f) => (f.name === clash ? { ...f, name: other.value } : f));
          putList(renamed, false);
        });
        other.addEventListener("keydown", (e) => { if (e.key === "Enter") keep.click(); });
        const ways = document.createElement("span");
        ways.className = "ways-out";
        ways.append(replaceButton, keep, otherLabel, other);
        return [ways];
      });
  }

  async function addFiles(fileList) {
    if (!opened || fileList.length === 0) return;
    // Every file is read before any is staged, so that one that can't be read stages none.
    const list = [];
    for (const file of Array.from(fileList)) {
      try {
        list.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()),
          lastModified: file.lastModified });
      } catch (e) {
        say("toolbar", `${file.name} can't be read: ${e.message}`, true);
        return;
      }
    }
    putList(list, false);
  }

  // The new-disk form: shown by "New blank disk…", made by its button or Enter.
  $("new-disk").addEventListener("click", () => {
    $("new-form").hidden = false;
    $("new-name").focus();
  });
  $("new-cancel").addEventListener("click", () => {
    $("new-form").hidden = true;
    $("new-disk").focus();
  });
  $("new-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const name = $("new-name").value;
    if (storedLength(name) > 16) {
      say("open", `The disk name ${name} is too long: ${limit}.`, true);
      return;
    }
    if (!(await confirmDiscard("A new blank disk"))) {
      say("open", `No new disk was made: ${fileName} is still open with its changes.`);
      return;
    }
    const result = call(format, Number($("new-kind").value), name);
    if (!result.ok) {
      say("open", refusalWords(result), true);
      return;
    }
    $("new-form").hidden = true;
    conversionLines = [];
    begin("new.d88");
    say("open", `new.d88: a new blank disk${name ? ` named ${name}` : ""}. Add files to it with ` +
      "“Add files…” or by dropping them on its list.");
  });

  // The bytes a name field holds, counted as the person types.
  function counter(input, out) {
    const update = () => {
      const length = storedLength(input.value);
      // A name on an MS-DOS disk is 8.3 rather than 16 bytes.
      out.textContent = length < 0 ? "has a character no disk name can hold" :
        input !== $("new-name") && isFat() ? `${length} bytes, an 8.3 name here` :
          `${length} of 16 bytes`;
      out.classList.toggle("over", length < 0 || length > 16);
    };
    input.addEventListener("input", update);
    update();
  }
  counter($("new-name"), $("new-name-count"));
  counter($("rename-to"), $("rename-count"));

  $("add-input").addEventListener("change", async (e) => {
    await addFiles(e.target.files);
    e.target.value = "";
  });
  $("remove").addEventListener("click", () => {
    const positions = selected();
    if (positions.length === 0) return;
    const names = positions.map((p) => {
      const f = listing.files.find((e) => e.position === p);
      return isFat() ? f.path : f.name;
    });
    const rowOf = Array.from($("file-rows").children).filter((row) => !row.hidden)
      .findIndex((row) => Number(row.dataset.position) === positions[0]);
    const what = positions.length === 1 ? `removing ${names[0]}` : `removing ${positions.length} files`;
    const removed = `${names.join(", ")} ${positions.length === 1 ? "is" : "are"} removed from the disk.`;
    const removeAll = (recursive) => edit(what, () => (isFat() ? call(fatRemove, chosen, force(),
      positions.join(","), recursive ? 1 : 0, fileName) : call(remove, chosen, force(),
      positions.join(","), fileName)), removed, (result) => (result.refusal !== "not-empty" ? [] : [
      button("Remove it with all it holds", null,
        () => removeAll(true))]), rowOf);
    removeAll(false);
  });
  function renameSelected() {
    const chosenRows = selected();
    if (chosenRows.length !== 1) {
      say("toolbar", "Select one file to rename, then give its new name.", true);
      return;
    }
    const [position] = chosenRows;
    const entry = listing.files.find((f) => f.position === position);
    const from = isFat() ? entry.path : entry.name;
    const to = $("rename-to").value;
    // On an MS-DOS disk a name stays in its folder; a path with "/" names a place from the top.
    const parent = isFat() && entry.parent >= 0 ?
      listing.files.find((f) => f.position === entry.parent).path : "";
    const target = isFat() && !to.includes("/") && parent ? `${parent}/${to}` : to.replace(/^\//, "");
    if (edit(`renaming ${from}`, () => (isFat() ? call(fatRename, chosen, force(), position, target,
      fileName) : call(rename, chosen, force(), position, to, fileName)),
      `${from} is named ${isFat() ? target : to} now.`)) {
      $("rename-to").value = "";
      $("rename-to").dispatchEvent(new Event("input"));
    }
  }
  $("rename").addEventListener("click", renameSelected);
  $("rename-to").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      renameSelected();
    }
  });
  $("download-image").addEventListener("click", () => {
    if (!opened) return;
    download(fileName, lib.FS.readFile(imagePath));
    savedState = state;
    historyState();
    say("toolbar", `${fileName} is downloaded with every change made to it.`);
  });
  // A new folder on an MS-DOS disk, in the folder chosen for additions, stamped now.
  function makeFolder() {
    const name = $("folder-name").value;
    const now = new Date();
    const into = intoFolder() >= 0 ? `${$("into").dataset.path}/` : "";
    if (edit(`making the folder ${into}${name}`, () => call(fatMakeFolder, chosen, force(),
      intoFolder(), name, now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
      now.getMinutes(), now.getSeconds(), fileName), `The folder ${into}${name} is made.`)) {
      $("folder-name").value = "";
    }
  }
  $("make-folder").addEventListener("click", makeFolder);
  $("folder-name").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      makeFolder();
    }
  });
  // The chosen image in another format, as d88conv --to writes it.
  const formatEnding = { raw: ".img", HDM: ".hdm", FDI: ".fdi", "NFD r0": ".nfd", IMD: ".imd" };
  $("export").addEventListener("click", () => {
    if (!opened) return;
    const format = $("export-format").value;
    const now = new Date();
    const two = (n) => String(n).padStart(2, "0");
    // IMD's signature line is stamped with the time of writing, as d88conv stamps it.
    const stamp = `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()} ` +
      `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
    const result = call(exportAs, chosen, format, stamp);
    if (!result.ok) {
      say("toolbar", `Image ${chosen} can't be downloaded as ${format}: ${result.message}. ` +
        `Download it as D88${result.imd ? " or IMD" : ""} instead.`, true);
      return;
    }
    const at = exportBytes();
    const name = `${fileName.replace(/\.[^.]*$/, "") || "disk"}${formatEnding[format]}`;
    download(name, lib.HEAPU8.slice(at, at + result.size));
    // A copy that left nothing out keeps every change, as the D88 download does.
    if (result.notes.length === 0 && images.length === 1) savedState = state;
    historyState();
    say("toolbar", `${name} is downloaded, image ${chosen} as ${format}` +
      `${result.notes.length ? `; left out: ${result.notes.join("; ")}` : ", with nothing left out"}.`);
  });
  // The force box is for the image it is ticked on; ticking it is said beside it.
  $("force").addEventListener("change", () => {
    say("toolbar", $("force").checked ? `Image ${chosen} will be changed although it is ` +
      "write-protected." : `Image ${chosen} is kept from changes again.`);
  });

  // The preview of a file: its text, decoded from Shift_JIS, when it is text; else its bytes in
  // hex with their Shift_JIS beside them, a page at a time.
  const previewPage = 4096;
  const sjis = new TextDecoder("shift_jis");
  const sjisStrict = new TextDecoder("shift_jis", { fatal: true });
  let previewBytes = null;
  let previewAt = 0;

  // Text is bytes of printable characters, tabs and line ends (CR, CR LF or LF), ended perhaps
  // by the old systems' end-of-file mark 0x1A, that decode as Shift_JIS.
  function asText(bytes) {
    let end = bytes.length;
    while (end > 0 && bytes[end - 1] === 0x1A) end -= 1;
    for (let k = 0; k < end; k += 1) {
      const b = bytes[k];
      if (b < 0x20 && b !== 0x09 && b !== 0x0A && b !== 0x0D) return null;
      if (b === 0x7F) return null;
    }
    try {
      return sjisStrict.decode(bytes.subarray(0, end)).replace(/\r\n?/g, "\n");
    } catch (e) {
      return null;
    }
  }

  const isLead = (b) => (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  const isTrail = (b) => b >= 0x40 && b <= 0xFC && b !== 0x7F;

  // Hex lines of bytes `from` to `to` of `bytes`: offset, 16 bytes, and what they read as in
  // Shift_JIS, a character of two bytes where its first byte is and a space where its second
  // is; "." for a byte that shows no character.
  function hexLines(bytes, from, to) {
    const lines = [];
    let carried = false; // the first byte of the line is the second of a character before it
    for (let at = from; at < to; at += 16) {
      const row = bytes.subarray(at, Math.min(at + 16, bytes.length));
      const hexes = Array.from(row, hex).join(" ");
      let text = "";
      for (let k = 0; k < row.length; k += 1) {
        const b = row[k];
        if (k === 0 && carried) {
          carried = false;
          text += " ";
        } else if (b >= 0x20 && b < 0x7F) {
          text += String.fromCharCode(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
          text += sjis.decode(new Uint8Array([b]));
        } else if (isLead(b) && at + k + 1 < bytes.length && isTrail(bytes[at + k + 1])) {
          const c = sjis.decode(bytes.subarray(at + k, at + k + 2));
          if (c === "\uFFFD") {
            text += ".";
          } else {
            text += c;
            if (k + 1 < row.length) k += 1;
            else carried = true;
          }
        } else {
          text += ".";
        }
      }
      lines.push(`${at.toString(16).toUpperCase().padStart(5, "0")}  ${hexes.padEnd(47)}  ${text}`);
    }
    return lines.join("\n");
  }

  function showPreviewPage() {
    const pages = Math.max(1, Math.ceil(previewBytes.length / previewPage));
    const pageNumber = previewAt / previewPage;
    const to = Math.min(previewAt + previewPage, previewBytes.length);
    $("preview-text").textContent = hexLines(previewBytes, previewAt, to);
    $("preview-page").textContent = `Page ${pageNumber + 1} of ${pages}` +
      ` (bytes ${number(previewAt)} to ${number(Math.max(previewAt, to - 1))})`;
    $("preview-previous").disabled = pageNumber === 0;
    $("preview-next").disabled = pageNumber + 1 >= pages;
  }

  function preview(f) {
    const bytes = fileBytes(f.position);
    if (!bytes) return;
    $("preview-name").textContent = f.name;
    const text = asText(bytes);
    const paging = text === null && bytes.length > previewPage;
    for (const id of ["preview-previous", "preview-page", "preview-next"]) $(id).hidden = !paging;
    if (text !== null) {
      $("preview-about").textContent = `Text, ${plural(bytes.length, "byte", "bytes")}, read as ` +
        "Shift_JIS.";
      $("preview-text").textContent = text;
      $("preview-text").className = "text";
    } else {
      $("preview-about").textContent = `${plural(bytes.length, "byte", "bytes")} that are not ` +
        "text, in hex with what they read as in Shift_JIS beside them.";
      previewBytes = bytes;
      previewAt = 0;
      $("preview-text").className = "hex";
      if (paging) showPreviewPage();
      else $("preview-text").textContent = hexLines(bytes, 0, bytes.length);
    }
    if (f.fateKind === "short") {
      $("preview-about").textContent += ` Its last ${plural(f.size - f.arrived, "byte is", "bytes are")} ` +
        "missing on the disk: zeros stand in for them.";
    }
    $("preview").showModal();
    $("preview-text").focus();
  }
  $("preview-previous").addEventListener("click", () => {
    previewAt = Math.max(0, previewAt - previewPage);
    showPreviewPage();
  });
  $("preview-next").addEventListener("click", () => {
    if (previewAt + previewPage < previewBytes.length) previewAt += previewPage;
    showPreviewPage();
  });
  $("preview-close").addEventListener("click", () => $("preview").close());

  async function openFile(file, where) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      say(where, `${file.name} can't be read: ${e.message}`, true);
      return;
    }
    await openBytes(file.name, bytes, where);
  }

  $("file").addEventListener("change", async (e) => {
    const [file] = e.target.files;
    e.target.value = ""; // so that choosing the same file again opens it again
    await openFile(file, "open");
  });
  // The sample is fetched while the page loads, so that nothing is fetched afterwards.
  let sample = null;
  try {
    const response = await fetch("sample.d88");
    if (response.ok) sample = new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    // served without it: the button stays off
  }
  $("sample").disabled = sample === null;
  $("sample").addEventListener("click", () => openBytes("sample.d88", sample.slice(), "open"));

  // Two drop targets, lit while something is dragged over them: the list of files adds files to
  // the open disk, the rest of the page opens an image. The bars of controls and the dialogs
  // take no drop (a file let go over a button is no clear wish), and neither does anything while
  // a dialog is open.
  function dropKind(target) {
    if (document.querySelector("dialog[open]")) return "none";
    const element = target instanceof Element ? target : document.body;
    if (element.closest("dialog, #toolbar, #open, #new-form")) return "none";
    if (opened && listing && listing.directory && element.closest("#files")) return "add";
    return "open";
  }
  function light(kind) {
    document.body.classList.toggle("drop-open", kind === "open");
    $("files").classList.toggle("drop-add", kind === "add");
  }
  const carriesFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes("Files");
  document.addEventListener("dragover", (e) => {
    e.preventDefault(); // else the browser leaves the page to show the file
    const kind = carriesFiles(e) ? dropKind(e.target) : "none";
    e.dataTransfer.dropEffect = kind === "none" ? "none" : "copy";
    light(kind);
  });
  document.addEventListener("dragleave", (e) => {
    if (e.relatedTarget === null) light("none"); // left the window
  });
  document.addEventListener("dragend", () => light("none"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    light("none");
    if (!carriesFiles(e)) return;
    const kind = dropKind(e.target);
    if (kind === "add") addFiles(e.dataTransfer.files);
    else if (kind === "open") openFile(e.dataTransfer.files[0], opened ? "toolbar" : "open");
  });
  // Closing or reloading the tab with changes not downloaded: the browser asks first.
  window.addEventListener("beforeunload", (e) => {
    if (!unsaved()) return;
    e.preventDefault();
    e.returnValue = "";
  });
  writingState();
  historyState();
  // The zip of the folder `folder` of an MS-DOS disk (null for the whole disk): every file and
  // folder in it under the paths d88cp -u writes them at, each dated by its stamp.
  function zipOf(folder) {
    const inside = (f) => {
      for (let p = f.position; p >= 0; p = listing.files.find((e) => e.position === p).parent) {
        if (p === folder.position) return true;
      }
      return false;
    };
    const entries = {};
    for (const f of listing.files) {
      if (!f.comesOut || (folder && !inside(f))) continue;
      const [year, month, day] = f.day.split("-").map(Number);
      const [hour, minute, second] = f.time.split(":").map(Number);
      const dated = f.day[0] !== "-" ? { mtime: new Date(year, month - 1, day, hour || 0,
        minute || 0, second || 0) } : {};
      if (f.isDirectory) {
        entries[`${f.hostName}/`] = [new Uint8Array(0), dated];
        continue;
      }
      const bytes = fileBytes(f.position);
      if (bytes) entries[f.hostName] = [bytes, dated];
    }
    const base = fileName.replace(/\.[^.]*$/, "") || "files";
    const name = folder ? `${base}-${chosen}-${folder.hostName.replace(/\//g, "_")}.zip` :
      `${base}-${chosen}.zip`;
    download(name, fflate.zipSync(entries));
    const count = Object.keys(entries).filter((k) => !k.endsWith("/")).length;
    say("toolbar", `${name} is downloaded with ${plural(count, "file", "files")}` +
      `${folder ? ` of the folder ${folder.path}` : ""}.`);
  }
  $("zip").addEventListener("click", () => {
    if (!listing || !listing.directory) return;
    if (isFat()) {
      zipOf(null);
      return;
    }
    const entries = {};
    for (const f of listing.files) {
      const bytes = f.comesOut ? fileBytes(f.position) : null;
      if (!bytes) continue;
      // Each file dated by its stamp (a day, at midnight); one whose stamp is no date gets the
      // zip's time of making.
      const [year, month, day] = f.day ? f.day.split("-").map(Number) : [];
      entries[f.hostName] = f.day ? [bytes, { mtime: new Date(year, month - 1, day) }] : bytes;
    }
    const base = fileName.replace(/\.[^.]*$/, "") || "files";
    download(`${base}-${chosen}.zip`, fflate.zipSync(entries));
    say("toolbar", `${base}-${chosen}.zip is downloaded with ` +
      `${plural(Object.keys(entries).length, "file", "files")}.`);
  });
  // Offline once loaded: the service worker keeps the page's files (served pages only).
  if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
    try {
      await navigator.serviceWorker.register("sw.js");
    } catch (e) {
      // the page works as well without: only not offline
    }
  }
  window.d88webModule = lib; // for the browser test
  document.body.dataset.ready = "true";
})();

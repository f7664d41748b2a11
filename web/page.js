// The page's script: hands the chosen file to the library (d88web.cpp, compiled to WebAssembly)
// and shows what it says. Nothing leaves the machine: the file goes into the library's
// in-memory file system, and downloads are made here as blobs.
"use strict";

(async function () {
  const $ = (id) => document.getElementById(id);
  const status = $("status");
  function say(text, error) {
    status.textContent = text;
    status.classList.toggle("error", Boolean(error));
  }

  let lib;
  try {
    lib = await createD88Web();
  } catch (e) {
    // Opened as a file rather than served, the browser refuses to load the library.
    say(`The page's library did not load (${e.message || e}): serve the page over HTTP.`, true);
    return;
  }
  const open = lib.cwrap("d88webOpen", "number", ["string"]);
  const files = lib.cwrap("d88webFiles", "number", ["number"]);
  const read = lib.cwrap("d88webRead", "number", ["number", "number"]);
  const checkOf = lib.cwrap("d88webCheck", "number", ["number"]);
  const format = lib.cwrap("d88webFormat", "number", ["number", "string"]);
  const stage = lib.cwrap("d88webStage", "number", ["string", "string", "number", "number",
    "number"]);
  const put = lib.cwrap("d88webPut", "number", ["number", "number", "string"]);
  const remove = lib.cwrap("d88webRemove", "number", ["number", "number", "string", "string"]);
  const rename = lib.cwrap("d88webRename", "number", ["number", "number", "number", "string",
    "string"]);
  // The page's file: what was opened, with the changes made to it.
  const imagePath = "/image.d88";
  const bytesAt = lib.cwrap("d88webBytes", "number", []);
  const call = (fn, ...args) => JSON.parse(lib.UTF8ToString(fn(...args)));

  let fileName = "";
  let chosen = 0;
  let listing = null;

  function cell(row, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    // Names are Japanese text: a font for Japanese shows their kanji as Japan writes them.
    if (className === "name") td.lang = "ja";
    row.appendChild(td);
    return td;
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
    report.lines.forEach((line, i) => {
      const item = document.createElement("li");
      item.textContent = line;
      if (i < report.lines.length - 1) item.className = "finding";
      lines.appendChild(item);
    });
    $("check").hidden = false;
  }

  function showFiles(index) {
    chosen = index;
    for (const row of $("image-rows").children) {
      const here = Number(row.dataset.index) === index;
      row.classList.toggle("chosen", here);
      row.querySelector("input").checked = here;
    }
    $("image-number").textContent = String(index);
    listing = call(files, index);
    showCheck(index);
    const rows = $("file-rows");
    rows.replaceChildren();
    $("files").hidden = false;
    if (!listing.directory) {
      $("directory-status").textContent =
        `The directory of image ${index} can't be read: a sector of track 1 is missing or short`;
      $("file-table").hidden = true;
      $("zip").disabled = true;
      return;
    }
    $("file-table").hidden = false;
    const together = listing.files.filter((f) => f.comesOut);
    $("directory-status").textContent = listing.summary;
    $("zip").disabled = together.length === 0;
    for (const f of listing.files) {
      const row = document.createElement("tr");
      cell(row, String(f.position), "number");
      cell(row, f.name, "name");
      cell(row, f.date, "mono");
      cell(row, f.track, "mono");
      cell(row, f.sector, "mono");
      cell(row, String(f.size), "number");
      cell(row, f.fate, f.whole ? "fate" : "fate fate-bad");
      const take = cell(row, "");
      const pick = cell(row, "");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.className = "pick";
      box.dataset.position = String(f.position);
      box.setAttribute("aria-label", `Select ${f.name}`);
      box.addEventListener("change", selectionChanged);
      pick.appendChild(box);
      if (f.written) {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = "Download";
        button.setAttribute("aria-label", `Download ${f.hostName}`);
        button.addEventListener("click", () => {
          const bytes = fileBytes(f.position);
          if (bytes) download(f.hostName, bytes);
        });
        take.appendChild(button);
      }
      rows.appendChild(row);
    }
  }

  function showImages(result, index) {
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
      radio.addEventListener("change", () => showFiles(image.index));
      label.append(radio, ` ${image.index}`);
      first.appendChild(label);
      cell(row, image.name, "name");
      const hex = (byte) => byte.toString(16).toUpperCase().padStart(2, "0");
      cell(row, `${hex(image.media)} ${image.mediaName}`, "mono");
      cell(row, `${hex(image.writeProtect)} ${image.writeProtect !== 0 ? "yes" : "no"}`, "mono");
      cell(row, String(image.size), "number");
      cell(row, String(image.tracks), "number");
      rows.appendChild(row);
    }
    $("images").hidden = false;
    if (result.images.length > 0) {
      showFiles(result.images.some((image) => image.index === index) ? index : 0);
    }
  }

  // Opens the page's file as it now is; false when it is no image to show.
  let opened = false;
  function openImage(name, keep) {
    fileName = name;
    $("images").hidden = true;
    $("files").hidden = true;
    $("check").hidden = true;
    const result = call(open, imagePath);
    $("file-name").textContent = name;
    opened = result.status === "ok";
    writingState();
    if (result.status === "not-d88") {
      say(`${name} ${result.reasons}.`, true);
      return false;
    }
    if (!opened) {
      say(`${name} can't be read.`, true);
      return false;
    }
    showImages(result, keep ? chosen : 0);
    return true;
  }

  function openBytes(name, bytes) {
    lib.FS.writeFile(imagePath, bytes);
    if (openImage(name, false)) {
      const count = call(open, imagePath).images.length;
      say(`${name}: ${count} image${count === 1 ? "" : "s"}.`);
    }
  }

  // The entries ticked in the directory, by position.
  function selected() {
    return Array.from(document.querySelectorAll("#file-rows input.pick:checked"),
      (box) => Number(box.dataset.position));
  }

  function selectionChanged() {
    const count = selected().length;
    $("remove").disabled = !opened || count === 0;
    $("rename").disabled = !opened || count !== 1;
  }

  function writingState() {
    $("add-input").disabled = !opened;
    $("add-files").classList.toggle("disabled", !opened);
    $("download-image").disabled = !opened;
    selectionChanged();
  }

  // After an edit: what the library said, and the image shown again as it now is.
  function edited(result, done) {
    if (!result.ok) {
      say(result.message, true);
      return;
    }
    openImage(fileName, true);
    say(done);
  }

  const force = () => ($("force").checked ? 1 : 0);

  async function addFiles(list) {
    if (!opened || list.length === 0) return;
    // Every file is read before any is staged, so that one that can't be read stages none.
    const files = Array.from(list);
    const contents = [];
    for (const file of files) {
      try {
        contents.push(new Uint8Array(await file.arrayBuffer()));
      } catch (e) {
        say(`${file.name} can't be read: ${e.message}`, true);
        return;
      }
    }
    const names = [];
    files.forEach((file, k) => {
      const path = `/put-${k}`;
      lib.FS.writeFile(path, contents[k]);
      // The date stamp is the file's day in local time, as d88put takes it.
      const day = new Date(file.lastModified);
      stage(path, file.name, day.getFullYear(), day.getMonth() + 1, day.getDate());
      names.push(file.name);
    });
    edited(call(put, chosen, force(), fileName),
      `${names.join(", ")} put on image ${chosen} of ${fileName}.`);
  }

  $("new-disk").addEventListener("click", () => {
    const result = call(format, Number($("new-kind").value), $("new-name").value);
    if (!result.ok) {
      say(result.message, true);
      return;
    }
    if (openImage("new.d88", false)) say("new.d88: a new blank disk.");
  });
  $("add-input").addEventListener("change", async (e) => {
    await addFiles(e.target.files);
    e.target.value = "";
  });
  $("remove").addEventListener("click", () => {
    const positions = selected();
    edited(call(remove, chosen, force(), positions.join(","), fileName),
      `${positions.length} entr${positions.length === 1 ? "y" : "ies"} removed from image ` +
      `${chosen} of ${fileName}.`);
  });
  $("rename").addEventListener("click", () => {
    const [position] = selected();
    const to = $("rename-to").value;
    edited(call(rename, chosen, force(), position, to, fileName),
      `Entry ${position} of image ${chosen} renamed to ${to}.`);
  });
  $("download-image").addEventListener("click", () => {
    if (opened) download(fileName, lib.FS.readFile(imagePath));
  });

  async function openFile(file) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      say(`${file.name} can't be read: ${e.message}`, true);
      return;
    }
    openBytes(file.name, bytes);
  }

  $("file").addEventListener("change", async (e) => {
    await openFile(e.target.files[0]);
    e.target.value = ""; // so that choosing the same file again opens it again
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
  $("sample").addEventListener("click", () => openBytes("sample.d88", sample.slice()));
  // A file dropped on the directory is put on the disk; one dropped anywhere else opens (there
  // the browser would leave the page to show the file).
  const drop = $("drop");
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.toggle("over", drop.contains(e.target));
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    if ($("files").contains(e.target) && !$("files").hidden) {
      addFiles(e.dataTransfer.files);
      return;
    }
    openFile(e.dataTransfer.files[0]);
  });
  writingState();
  $("zip").addEventListener("click", () => {
    if (!listing || !listing.directory) return;
    const entries = {};
    for (const f of listing.files) {
      const bytes = f.comesOut ? fileBytes(f.position) : null;
      if (bytes) entries[f.hostName] = bytes;
    }
    const base = fileName.replace(/\.[^.]*$/, "") || "files";
    download(`${base}-${chosen}.zip`, fflate.zipSync(entries));
  });
  window.d88webModule = lib; // for the browser test
  document.body.dataset.ready = "true";
})();

// Bytes to and from files on the person's disk, exact both ways.

export function saveBytes(bytes, fileName) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  // The download has taken its copy by the time a minute has passed.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export async function readFileBytes(file) {
  return new Uint8Array(await file.arrayBuffer());
}

// The text whose UTF-8 is exactly `bytes` (a byte order mark included), or
// null when there is none.
export function exactText(bytes) {
  try {
    return new TextDecoder('utf-8', {fatal: true, ignoreBOM: true}).decode(bytes);
  } catch {
    return null;
  }
}

// Opens the file chooser behind `button`; `onFile(file)` gets the choice.
export function chooseFileWith(button, chooser, onFile) {
  button.addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', () => {
    const [file] = chooser.files;
    chooser.value = '';  // the same file again is a new choice
    if (file) onFile(file);
  });
}

// Files dropped on the page: `onDrop(file, target)`, before any element
// (the editor would insert the file as text) sees them.
export function acceptDroppedFiles(onDrop) {
  const hasFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  }, {capture: true});
  document.addEventListener('drop', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    const [file] = event.dataTransfer.files;
    if (file) onDrop(file, event.target);
  }, {capture: true});
}

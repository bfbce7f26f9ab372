// The tape around the data pointer: one box per cell with its address and
// value, the pointer's cell and the cells the last command changed marked.

export function showTape(container, snapshot) {
  const changed = new Set(snapshot.changed);
  const boxes = snapshot.cells.map((value, i) => {
    const address = snapshot.firstCell + i;
    const box = document.createElement('li');
    box.className = 'cell';
    box.dataset.address = String(address);
    box.title = `cell ${address}: ${value} (hex ${value.toString(16).toUpperCase().padStart(2, '0')})`;
    const label = document.createElement('span');
    label.className = 'address';
    label.textContent = String(address);
    const number = document.createElement('span');
    number.className = 'value';
    number.textContent = String(value);
    box.append(label, number);
    if (address === snapshot.dataPointer) {
      box.classList.add('pointer');
      box.setAttribute('aria-current', 'true');
    }
    if (changed.has(address)) box.classList.add('changed');
    return box;
  });
  container.replaceChildren(...boxes);
}

export function clearTape(container) {
  container.replaceChildren();
}

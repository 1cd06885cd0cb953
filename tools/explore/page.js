// The explorer's page: ties each line of the trace to the statements that
// wrote it, and each object to its lines. Everything it shows comes from the
// capture data and the picture in this page; it loads nothing.
'use strict';

(() => {
  const data = JSON.parse(document.getElementById('capture').textContent);
  const svg = document.querySelector('#trace svg');
  const tracePane = document.getElementById('trace');
  const sourcesPane = document.getElementById('sources');
  const details = document.getElementById('details');
  const rowsTop = Number(svg.dataset.rowsTop);
  const rowHeight = Number(svg.dataset.rowHeight);
  const firstLine = Number(svg.dataset.firstLine);
  const lineCount = data.lineChains.length;
  const svgNamespace = 'http://www.w3.org/2000/svg';

  const element = (tag, className, text) => {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  };

  // The sources, a row for each line. The files the page does not hold are
  // listed under them, each with the reason.
  const notEmbedded = element('section', 'not-embedded');
  notEmbedded.append(element('h2', 'file-name', 'Not embedded in this page'));
  const notEmbeddedList = element('ul');
  notEmbedded.append(notEmbeddedList);
  const sourceRows = data.files.map((file, index) => {
    if (!file.embedded) {
      const item = element('li');
      item.append(element('span', 'name', file.name), ': ' + file.whyNot);
      notEmbeddedList.append(item);
      return [];
    }
    const section = element('section', 'file');
    section.tabIndex = 0;  // a Tab stop, from which the keys scroll the file
    const heading = element('h2', 'file-name', file.name);
    heading.title = file.name;
    if (file.stale) {
      heading.append(element('span', 'stale', ' changed after the program was built: its line numbers may be wrong'));
    }
    section.append(heading);
    const rows = file.lines.map((text, at) => {
      const row = element('div', 'src');
      row.id = 'src-' + index + '-' + (at + 1);
      row.append(element('span', 'lno', String(at + 1)), element('span', 'code', text));
      section.append(row);
      return row;
    });
    sourcesPane.append(section);
    return rows;
  });
  if (notEmbeddedList.childElementCount > 0) {
    notEmbedded.append(element('p', 'note', 'A page holds only regular text files of at most 1 MiB under the ' +
      'program\'s source root' + (data.sourceRoot ? ' (' + data.sourceRoot + ')' : '') +
      ' or under a folder given with --source-dir.'));
    sourcesPane.append(notEmbedded);
  }
  if (data.files.length === 0) {
    sourcesPane.append(element('p', 'note', data.debug
      ? 'No line of the trace was written by a statement of the program\'s own sources.'
      : 'This program has no debug information: build it with -g (a Debug build) to tie lines to its source.'));
  }

  const sourceRow = (frame) => {
    const [file, line] = data.frames[frame];
    return sourceRows[file] ? sourceRows[file][line - 1] : undefined;
  };
  const sourceText = (frame) => {
    const row = sourceRow(frame);
    return row ? row.lastChild.textContent.trim() : '';
  };
  const frameName = (frame) => {
    const [file, line] = data.frames[frame];
    return data.files[file].name + ':' + line;
  };

  // Marks in the picture: rectangles laid over whole rows.
  const overlay = document.createElementNS(svgNamespace, 'g');
  overlay.setAttribute('class', 'x-overlay');
  svg.insertBefore(overlay, svg.querySelector('.rows'));
  const rowTop = (line) => rowsTop + (line - firstLine) * rowHeight;
  const markRow = (line, className) => {
    const rect = document.createElementNS(svgNamespace, 'rect');
    rect.setAttribute('class', className);
    rect.setAttribute('x', '0');
    rect.setAttribute('y', String(rowTop(line)));
    rect.setAttribute('width', svg.getAttribute('width'));
    rect.setAttribute('height', String(rowHeight));
    rect.dataset.line = String(line);
    overlay.append(rect);
  };

  let marked = [];
  const clearMarks = () => {
    overlay.replaceChildren();
    for (const [row, className] of marked) row.classList.remove(className);
    marked = [];
    for (const chosen of svg.querySelectorAll('.x-chosen')) chosen.classList.remove('x-chosen');
  };
  const markSource = (frame, className) => {
    const row = sourceRow(frame);
    if (row) {
      row.classList.add(className);
      marked.push([row, className]);
    }
    return row;
  };
  // Each file scrolls on its own, so that every file of a chain can show its statement.
  const scrollSourceTo = (row) => {
    if (!row) return;
    const pane = row.closest('.file');
    const top = row.offsetTop;
    if (top < pane.scrollTop + 2 * rowHeight || top > pane.scrollTop + pane.clientHeight - 2 * rowHeight) {
      pane.scrollTop = top - pane.clientHeight / 2;
    }
  };
  // The innermost statement of each file in a chain.
  const scrollChainIntoView = (chain) => {
    const shown = new Set();
    for (const frame of chain) {
      const file = data.frames[frame][0];
      if (!shown.has(file)) {
        shown.add(file);
        scrollSourceTo(sourceRow(frame));
      }
    }
  };
  const scrollTraceTo = (line) => {
    const scale = svg.getBoundingClientRect().height / Number(svg.getAttribute('height')) || 1;
    const top = rowTop(line) * scale + (svg.getBoundingClientRect().top - tracePane.getBoundingClientRect().top) +
      tracePane.scrollTop;
    if (top < tracePane.scrollTop + rowHeight || top > tracePane.scrollTop + tracePane.clientHeight - 2 * rowHeight) {
      tracePane.scrollTop = top - tracePane.clientHeight / 3;
    }
  };

  const lineText = (line) => {
    const text = svg.querySelector('text.line[data-line="' + line + '"]');
    return text ? text.textContent : '';
  };
  const lineLink = (line, label) => {
    const link = element('a', 'line-link', label || 'line ' + line);
    link.href = '#line=' + line;
    return link;
  };
  // The object as it is named at a line: "#9 Vier (made as fkt)" once an
  // assignment has given it another name.
  const labelAt = (object, line) => {
    let shown = object.label;
    for (const [from, label] of object.labels) {
      if (from > line) break;
      shown = label;
    }
    return shown;
  };
  const objectLink = (object, line) => {
    const link = element('a', 'object-link', labelAt(data.objects[object - 1], line));
    link.href = '#object=' + object;
    return link;
  };
  const sourceLink = (frame, innermost) => {
    const file = data.files[data.frames[frame][0]];
    const link = element('a', 'source-link' + (innermost ? ' innermost' : ''),
      frameName(frame) + ' ' + (sourceText(frame) || data.frames[frame][2]) + (file.embedded ? '' : ' (not embedded)'));
    link.href = '#';
    link.title = data.frames[frame][2] + ' in ' + file.name + (file.embedded ? '' : ', not embedded: ' + file.whyNot);
    link.addEventListener('click', (event) => {
      event.preventDefault();
      const row = sourceRow(frame);
      scrollSourceTo(row);
      if (row) {
        row.classList.remove('flash');
        void row.offsetWidth;  // restarts the animation
        row.classList.add('flash');
      }
    });
    return link;
  };
  const chainOf = (line) => {
    const chain = data.lineChains[line - 1];
    return chain >= 0 ? data.chains[chain] : [];
  };
  const historyAt = (object, line) => {
    let shown = '';
    for (const [from, text] of object.histories) {
      if (from > line) break;
      shown = text;
    }
    return shown;
  };
  const aliveAt = (line) => data.objects.map((object, index) => [object, index + 1])
    .filter(([object]) => object.born <= line && (object.died === null || object.died >= line));

  let selectedLine = 0;

  // Lines the program wrote to its standard error, or that a child or another thread wrote, look so.
  data.lineOrigins.forEach((origin, at) => {
    const text = svg.querySelector('text.line[data-line="' + (at + 1) + '"]');
    if (!text || !origin) return;
    if (origin.includes('stderr')) text.classList.add('x-stderr');
    if (origin.startsWith('never written')) text.classList.add('x-unwritten');
    const title = document.createElementNS(svgNamespace, 'title');
    title.textContent = origin;
    text.append(title);
  });

  const showLine = (line) => {
    const chain = chainOf(line);
    details.replaceChildren();
    details.append(element('h2', '', 'Line ' + line + ' of ' + lineCount));
    details.append(element('pre', 'line-text', lineText(line)));
    if (data.lineOrigins[line - 1]) details.append(element('p', 'origin', 'From ' + data.lineOrigins[line - 1]));
    const written = element('p', 'chain');
    if (chain.length === 0) {
      written.textContent = data.debug
        ? 'Written by no statement of the program\'s own: before main, after it, or by a library.'
        : 'No debug information: build the program with -g to see the statements that wrote this line.';
    } else {
      written.append('Written by ');
      [...chain].reverse().forEach((frame, at) => {
        if (at > 0) written.append(' \u2192 ');
        written.append(sourceLink(frame, at === chain.length - 1));
      });
    }
    details.append(written);
    // What the line does to objects, in the words of the picture's marks on its row.
    const marks = [...svg.querySelectorAll('[data-line="' + line + '"][data-object]')];
    const concerned = new Set();
    const happened = [];
    for (const mark of marks) {
      concerned.add(mark.dataset.object);
      if (mark.dataset.source) concerned.add(mark.dataset.source);
      const title = mark.querySelector(':scope > title');
      if (title) happened.push(title.textContent.replace(/, line \d+$/, ''));
    }
    if (happened.length > 0) details.append(element('p', 'happened', 'Here: ' + happened.join('; ')));
    const addresses = data.lineAddresses[line - 1];
    if (addresses.length > 0) {
      const list = element('p', 'addresses', 'Addresses: ');
      addresses.forEach(([address, region], at) => {
        if (at > 0) list.append(', ');
        list.append(element('code', '', address), ' (' + region + ')');
      });
      details.append(list);
    }
    const alive = aliveAt(line);
    details.append(element('h3', '', alive.length + (alive.length === 1 ? ' object' : ' objects') + ' alive'));
    const table = element('table', 'alive');
    const head = element('tr');
    for (const title of ['object', 'address', 'region', 'history']) head.append(element('th', '', title));
    table.append(head);
    for (const [object, number] of alive) {
      const row = element('tr');
      row.dataset.object = String(number);
      if (concerned.has(String(number)) || object.born === line) row.classList.add('on-line');
      const label = element('td');
      label.append(objectLink(number, line));
      if (object.born === line) label.append(' (made here)');
      if (object.died === line) label.append(' (dies here)');
      row.append(label, element('td', 'address', object.address), element('td', '', object.region),
        element('td', 'history', historyAt(object, line)));
      table.append(row);
    }
    details.append(table);
  };

  const selectLine = (line) => {
    line = Math.max(1, Math.min(lineCount, line));
    clearMarks();
    selectedLine = line;
    markRow(line, 'x-row');
    const chain = chainOf(line);
    chain.forEach((frame) => markSource(frame, 'in-chain'));
    if (chain.length > 0) markSource(chain[0], 'innermost');
    scrollChainIntoView(chain);
    scrollTraceTo(line);
    showLine(line);
    history.replaceState(null, '', '#line=' + line);
  };

  const selectObject = (number) => {
    const object = data.objects[number - 1];
    if (!object) return;
    clearMarks();
    selectedLine = object.born;
    const lines = new Set([object.born]);
    if (object.died !== null) lines.add(object.died);
    // Its own marks, and the arrows of the copies, moves and assignments made from it.
    for (const mark of svg.querySelectorAll('[data-object="' + number + '"][data-line], [data-source="' + number +
      '"][data-line]')) {
      lines.add(Number(mark.dataset.line));
    }
    for (const mark of svg.querySelectorAll('[data-object="' + number + '"]')) {
      if (mark.matches('.lifeline, .label')) mark.classList.add('x-chosen');
    }
    const sorted = [...lines].sort((a, b) => a - b);
    let firstChain;
    for (const line of sorted) {
      markRow(line, 'x-object-row');
      const chain = chainOf(line);
      if (chain.length > 0) firstChain = firstChain || chain;
      chain.forEach((frame) => markSource(frame, 'of-object'));
    }
    scrollChainIntoView(firstChain || []);
    scrollTraceTo(object.born);
    details.replaceChildren();
    // The object's bar as the picture draws it, in the looks the page's data gives its kind.
    const kind = data.kinds[object.made];
    const heading = element('h2', '', object.label);
    const bar = element('span', 'x-bar ' + kind.class);
    bar.style.background = kind.colour;
    bar.title = kind.birth;
    heading.prepend(bar);
    details.append(heading);
    details.append(element('p', '', 'At ' + object.address + ' (' + object.region + '), ' + kind.page + ' on line ' +
      object.born +
      (object.died === null ? ', never destroyed.' : ', destroyed on line ' + object.died + '.')));
    const title = svg.querySelector('rect.lifeline[data-object="' + number + '"] > title');
    const life = element('ul', 'life');
    for (const entry of title ? title.textContent.split('\n').slice(1) : []) {
      const item = element('li');
      const found = /^line (\d+): (.*)$/.exec(entry);
      if (found) {
        item.append(lineLink(Number(found[1])), ': ' + found[2]);
      } else {
        item.textContent = entry;
      }
      life.append(item);
    }
    details.append(life);
    const list = element('p', '', 'Its lines: ');
    sorted.forEach((line, at) => {
      if (at > 0) list.append(', ');
      list.append(lineLink(line, String(line)));
    });
    details.append(list);
    history.replaceState(null, '', '#object=' + number);
  };

  const fromHash = () => {
    const found = /^#(line|object)=(\d+)$/.exec(location.hash);
    if (!found) return;
    if (found[1] === 'line') selectLine(Number(found[2]));
    else selectObject(Number(found[2]));
  };

  svg.addEventListener('click', (event) => {
    const mark = event.target.closest('[data-object]');
    if (mark && mark.matches('.lifeline, .label, .label *')) {
      selectObject(Number(mark.dataset.object));
      return;
    }
    const point = svg.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    const y = point.matrixTransform(svg.getScreenCTM().inverse()).y;
    const line = firstLine + Math.floor((y - rowsTop) / rowHeight);
    if (line >= firstLine && line < firstLine + Number(svg.dataset.lines)) selectLine(line);
  });
  details.addEventListener('click', (event) => {
    const row = event.target.closest('tr[data-object]');
    if (row && !event.target.closest('a')) selectObject(Number(row.dataset.object));
  });
  document.addEventListener('keydown', (event) => {
    const typing = event.target instanceof Element && event.target.closest('input, textarea');
    if (event.altKey || event.ctrlKey || event.metaKey || typing) return;
    const step = { ArrowDown: 1, j: 1, ArrowUp: -1, k: -1 }[event.key];
    if (step) {
      event.preventDefault();
      selectLine(selectedLine + step);
    }
  });
  window.addEventListener('hashchange', fromHash);
  fromHash();
  if (!location.hash) {
    details.append(element('p', 'note',
      'Click a line of the trace, or press \u2193 or j, to see the statements that wrote it and the objects ' +
      'alive then. Click a bar or a label #n to see an object\'s lines. The address bar keeps the selection: ' +
      'send it to show someone this step.'));
  }
})();

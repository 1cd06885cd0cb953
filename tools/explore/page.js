// The explorer's page: ties each line of the trace to the statements that
// wrote it, and each object to its lines. Everything it shows comes from the
// data block (docs/page-data.md), read by readData alone; it loads nothing.
// Only the rows in view, and a margin, are in the document: a run of a
// million lines steps as quickly as one of eighty.
'use strict';

(async () => {
  const rowHeight = 16;
  const laneWidth = 20;
  const mostLanes = 100;       // objects alive at once beyond these get no lane
  const margin = 30;           // rows kept above and below the view
  const shownCharacters = 2000;  // a longer line is cut in its row, and opens whole below
  const listedAtOnce = 500;    // entries of a list added at a time

  // The block's bytes: base64 of a zlib stream, which the browser decodes and inflates itself.
  const inflated = async (base64) => {
    const packed = Uint8Array.fromBase64 ? Uint8Array.fromBase64(base64)
      : Uint8Array.from(atob(base64), (digit) => digit.charCodeAt(0));
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  };
  // A numbers section: each number zigzag (0, -1, 1, -2 ... as 0, 1, 2, 3 ...), 7 bits a byte from the lowest,
  // the high bit set on each byte but a number's last.
  const numbers = (bytes, count) => {
    const list = new Int32Array(count);
    for (let i = 0, n = 0; n < count; ++n) {
      let bits = bytes[i++];
      if (bits > 127) {  // most numbers take one byte
        bits &= 127;
        for (let shift = 7, byte = 128; byte > 127; shift += 7) {
          byte = bytes[i++];
          bits |= (byte & 127) << shift;
        }
      }
      list[n] = (bits >>> 1) ^ -(bits & 1);
    }
    return list;
  };
  // The block's sections, one after another, as its index at the end lists them: JSON, whose members are the
  // data's, a text, or numbers, each the field its name says ("rows.text" is data.rows.text).
  const readBlock = async () => {
    const bytes = await inflated(document.getElementById('waypoint-data').textContent);
    const utf8 = new TextDecoder();
    const end = bytes.length - 4;
    const indexLength = new DataView(bytes.buffer, bytes.byteOffset, bytes.length).getUint32(end, true);
    const index = JSON.parse(utf8.decode(bytes.subarray(end - indexLength, end)));
    if (index.version !== 6) throw new Error('this page\'s data is of version ' + index.version + ', not 6');
    const data = { format: index.format, version: index.version };
    let at = 0;
    for (const [name, encoding, length, count] of index.sections) {
      const section = bytes.subarray(at, at += length);
      if (encoding === 'json') {
        Object.assign(data, JSON.parse(utf8.decode(section)));
        continue;
      }
      const path = name.split('.');
      let into = data;
      for (const step of path.slice(0, -1)) into = into[step];
      into[path[path.length - 1]] = encoding === 'text' ? utf8.decode(section) : numbers(section, count);
    }
    return data;
  };

  // An object of the trace. Its address is kept as its two halves of 32 bits and made text when it is shown:
  // half a million texts made at once would cost the open a third of a second.
  class TracedObject {
    constructor(name, className, high, low, region, made, born, died, overwritten) {
      this.name = name;
      this.className = className;
      this.high = high;
      this.low = low;
      this.region = region;
      this.made = made;
      this.born = born;
      this.died = died;
      this.overwritten = overwritten;
    }
    get address() {
      return '0x' + (this.high === 0 ? (this.low >>> 0).toString(16)
        : (this.high >>> 0).toString(16) + (this.low >>> 0).toString(16).padStart(8, '0'));
    }
  }

  // The data block, and what the page derives from it once: indices by object and by row.
  const readData = async () => {
    const data = await readBlock();
    const rows = data.rows.count;
    const model = { data, rows };
    model.text = data.rows.text;
    // Where each row begins in the one string of text.
    model.rowStart = new Int32Array(rows + 1);
    for (let row = 0, at = 0; row < rows; ++row) {
      model.rowStart[row] = at;
      const end = model.text.indexOf('\n', at);
      at = end < 0 ? model.text.length : end + 1;
      model.rowStart[row + 1] = row + 1 < rows ? at : model.text.length + 1;
    }
    model.rowChain = data.rows.chain;
    model.rowOrigin = data.rows.origin;
    // #line=N counts the program's standard output; the other rows stand between its lines.
    model.lineOfRow = new Int32Array(rows + 1);
    model.afterLine = new Int32Array(rows + 1);
    const lineRows = [];
    let between = 0;
    const isLine = Uint8Array.from(data.origins, (origin) => origin.stream === 'stdout');
    for (let row = 0; row < rows; ++row) {
      if (isLine[model.rowOrigin[row]]) {
        lineRows.push(row);
        model.lineOfRow[row] = lineRows.length;
        between = 0;
      } else {
        model.lineOfRow[row] = lineRows.length;
        model.afterLine[row] = ++between;
      }
    }
    model.lines = lineRows.length;
    model.rowOfLine = Int32Array.from(lineRows);
    // The ending that is not a program's own exit stands after the last row, as a row of its own.
    model.endingRow = data.ending.kind === 'exited' ? -1 : rows;
    model.entries = rows + (model.endingRow >= 0 ? 1 : 0);
    // A signal ended the run: an object never destroyed was alive at the crash, which ended its life; no leak.
    model.crashed = data.ending.kind === 'signal';
    if (model.endingRow >= 0) {
      model.lineOfRow[rows] = lineRows.length;
      model.afterLine[rows] = between + 1;
    }
    model.leftOut = new Map();
    for (let i = 0; i < data.leftOut.length; i += 2) model.leftOut.set(data.leftOut[i], data.leftOut[i + 1]);
    model.cut = new Map();
    for (let i = 0; i < data.rows.cut.length; i += 2) model.cut.set(data.rows.cut[i], data.rows.cut[i + 1]);

    // Rows are written as distances from the entry before: made whole here, once.
    const undelta = (list, stride) => {
      for (let i = 0, row = 0; i < list.length; i += stride) list[i] = row += list[i];
    };
    undelta(data.addresses, 4);
    undelta(data.shown, 4);
    undelta(data.events, 4);
    undelta(data.renames, 4);
    undelta(data.stretches, 3);
    model.stretchRow = new Int32Array(data.stretches.length / 3);
    for (let i = 0; i < model.stretchRow.length; ++i) model.stretchRow[i] = data.stretches[3 * i];
    const objects = [];
    for (let i = 0, born = 0; i < data.objects.length; i += 9) {
      const list = data.objects;
      born += list[i + 6];
      objects.push(new TracedObject(data.names[list[i]], data.names[list[i + 1]], list[i + 2], list[i + 3],
        data.regions[list[i + 4]], list[i + 5], born, list[i + 7] < 0 ? -1 : born + list[i + 7], list[i + 8] === 1));
    }
    model.objects = objects;
    const events = data.events;
    const count = events.length / 4;
    model.events = count;
    model.eventRow = new Int32Array(count);
    model.eventKind = new Int32Array(count);
    model.eventObject = new Int32Array(count);
    model.eventSource = new Int32Array(count);
    for (let e = 0; e < count; ++e) {
      model.eventRow[e] = events[4 * e];
      model.eventKind[e] = events[4 * e + 1];
      model.eventObject[e] = events[4 * e + 2];
      model.eventSource[e] = events[4 * e + 3];
    }
    model.nowhere = new Map();
    for (let i = 0; i < data.nowhere.length; i += 2) model.nowhere.set(data.nowhere[i], data.nowhere[i + 1]);

    // Grouped by object, in row order: a counting sort. `each(visit)` calls visit(object, item) for every item.
    const group = (each) => {
      const start = new Int32Array(objects.length + 1);
      each((object) => { ++start[object + 1]; });
      for (let o = 1; o <= objects.length; ++o) start[o] += start[o - 1];
      const items = new Int32Array(start[objects.length]);
      const placed = start.slice(0, objects.length);
      each((object, item) => { items[placed[object]++] = item; });
      return { start, items };
    };
    const kinds = data.kinds;
    model.life = group((visit) => {
      for (let e = 0; e < count; ++e) {
        const kind = kinds[model.eventKind[e]];
        if (kind.inLife && model.eventObject[e] >= 0) visit(model.eventObject[e], e);
        if (kind.isMove && model.eventSource[e] >= 0) visit(model.eventSource[e], e);  // it was moved from
      }
    });
    // The events that took something from each object: the copies, moves and assignments made from it.
    model.sourced = group((visit) => {
      for (let e = 0; e < count; ++e) {
        if (model.eventSource[e] >= 0) visit(model.eventSource[e], e);
      }
    });
    const renames = data.renames;
    model.renames = renames.length / 4;
    model.renamed = group((visit) => {
      for (let r = 0; r < model.renames; ++r) visit(renames[4 * r + 1], r);
    });
    const shown = data.shown;
    model.shownRows = shown.length / 4;
    model.shown = group((visit) => {
      for (let s = 0; s < model.shownRows; ++s) visit(shown[4 * s + 1], s);
    });
    model.addressRow = new Int32Array(data.addresses.length / 4);
    for (let i = 0; i < model.addressRow.length; ++i) model.addressRow[i] = data.addresses[4 * i];
    model.here = readAlive(data.alive);
    model.warnings = new Map();
    for (const [row, text] of data.warnings) {
      if (!model.warnings.has(row)) model.warnings.set(row, []);
      model.warnings.get(row).push(text);
    }
    // Where the printed trace and the captured calls disagree: marks of their own.
    model.disagreements = new Map();
    for (const [row, text] of data.disagreements) {
      if (!model.disagreements.has(row)) model.disagreements.set(row, []);
      model.disagreements.get(row).push(text);
    }
    // A line that shows a dead object's address, where the calls saw it destroyed: the trace tells it truly.
    model.deadAddresses = new Map();
    for (const [row, text] of data.deadAddresses) {
      if (!model.deadAddresses.has(row)) model.deadAddresses.set(row, []);
      model.deadAddresses.get(row).push(text);
    }
    model.classes = [...new Set(objects.map((object) => object.className).filter((name) => name !== ''))].sort();
    // The class beside each name where the page holds more than one, or the calls named it.
    model.showClass = model.classes.length > 1 || data.objectsFrom === 'calls';
    return model;
  };

  // The objects the calls show, each with its places (the frame it lives in, by row) and its values (by row).
  const readAlive = (alive) => {
    const objects = alive.objects.map(([className, address, thread, born, died]) => ({
      className, address, thread, born, died: died < 0 ? Infinity : died, places: [], values: [],
    }));
    for (const [object, row, name, depth, fn] of alive.places) objects[object].places.push({ row, name, depth, fn });
    for (const [object, row, fields] of alive.values) objects[object].values.push({ row, fields });
    return { why: alive.why, objects };
  };
  // The last entry of a list in row order at or before the row; -1 when none is.
  const lastUpTo = (list, row) => {
    let lo = 0;
    for (let hi = list.length; lo < hi;) {
      const mid = (lo + hi) >> 1;
      if (list[mid].row <= row) lo = mid + 1; else hi = mid;
    }
    return lo - 1;
  };

  const element = (tag, className, text) => {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  };
  // A text with its escaped bytes (U+10FF80 to U+10FFFF) shown as \xNN, marked so.
  const bytePattern = /\udbff[\udf80-\udfff]/g;
  const showText = (target, text) => {
    bytePattern.lastIndex = 0;
    if (!bytePattern.test(text)) {
      target.append(text);
      return target;
    }
    let at = 0;
    bytePattern.lastIndex = 0;
    for (let found = bytePattern.exec(text); found; found = bytePattern.exec(text)) {
      target.append(text.slice(at, found.index));
      const byte = element('span', 'byte', '\\x' + (found[0].charCodeAt(1) - 0xdf00).toString(16));
      byte.title = 'a byte that is not UTF-8';
      target.append(byte);
      at = found.index + 2;
    }
    target.append(text.slice(at));
    return target;
  };
  const plainText = (text) => text.replace(bytePattern, (pair) => '\\x' + (pair.charCodeAt(1) - 0xdf00).toString(16));

  let model;
  try {
    model = await readData();
  } catch (error) {
    document.body.prepend(element('p', 'trouble', 'This page cannot show its data: ' + error.message));
    throw error;
  }
  const data = model.data;
  const kinds = data.kinds;
  const header = document.getElementById('header');
  const sourcesPane = document.getElementById('sources');
  const tracePane = document.getElementById('trace');
  const details = document.getElementById('details');

  const rowText = (row) => (row < model.rows ? model.text.slice(model.rowStart[row], model.rowStart[row + 1] - 1) : '');
  const rowName = (row) => {
    return model.afterLine[row] === 0 ? String(model.lineOfRow[row])
      : model.lineOfRow[row] + '+' + model.afterLine[row];
  };
  const rowHash = (row) => '#line=' + rowName(row);
  // How an object's life ends when nothing destroyed it.
  const neverDestroyed = model.crashed ? 'alive at the crash' : 'never destroyed';
  const originOf = (row) => (row < model.rows ? data.origins[model.rowOrigin[row]] : null);
  // Of a row's chain, the frames left out above each frame (counted from the innermost): a deep stack keeps only
  // its innermost and outermost frames.
  const leftOutOf = (row) => {
    const missing = new Map();
    let node = row === model.endingRow ? data.ending.chain : row < model.rows ? model.rowChain[row] : -1;
    for (let at = 0; node >= 0; node = data.chains[2 * node + 1], ++at) {
      if (model.leftOut.has(node)) missing.set(at, model.leftOut.get(node));
    }
    return missing;
  };
  const chainOf = (row) => {
    const chain = [];
    let node = row === model.endingRow ? data.ending.chain : row < model.rows ? model.rowChain[row] : -1;
    for (; node >= 0; node = data.chains[2 * node + 1]) chain.push(data.chains[2 * node]);
    return chain;  // frames, innermost first
  };
  // The frames of the rows' chains, each once: a walk up a chain stops at a node already walked, as the rows of
  // a long life share most of their chains.
  const framesOf = (rows) => {
    const walked = new Set();
    const frames = new Set();
    for (const row of rows) {
      let node = row === model.endingRow ? data.ending.chain : row < model.rows ? model.rowChain[row] : -1;
      for (; node >= 0 && !walked.has(node); node = data.chains[2 * node + 1]) {
        walked.add(node);
        frames.add(data.chains[2 * node]);
      }
    }
    return frames;
  };

  // Names over time: the name a row shows an object by, from the renames.
  const nameAt = (object, row) => {
    const { start, items } = model.renamed;
    let name = model.objects[object].name;
    for (let lo = start[object], hi = start[object + 1]; lo < hi;) {
      const mid = (lo + hi) >> 1;
      if (data.renames[4 * items[mid]] <= row) {
        name = data.names[data.renames[4 * items[mid] + 2]];
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return name;
  };
  // "#9 Vier (made as fkt)": the number and the name held, with the name it was made with where they differ.
  const labelOf = (object, now) => {
    const born = model.objects[object].name;
    let shown = '#' + (object + 1) + ' ' + (now === '' ? '(no name)' : now);
    if (now !== born) shown += born === '' ? ' (made with no name)' : ' (made as ' + born + ')';
    return shown;
  };
  const labelAt = (object, row) => labelOf(object, nameAt(object, row));
  const label = (object) => labelOf(object, model.objects[object].name);
  const historyAt = (object, row) => {
    const { start, items } = model.shown;
    let found = -1;
    for (let lo = start[object], hi = start[object + 1]; lo < hi;) {
      const mid = (lo + hi) >> 1;
      if (data.shown[4 * items[mid]] <= row) {
        found = items[mid];
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (found < 0) return '';
    const text = rowText(data.shown[4 * found]);
    return text.substr(data.shown[4 * found + 2], data.shown[4 * found + 3]);
  };
  const lowerBound = (array, value, length = array.length) => {
    let lo = 0;
    for (let hi = length; lo < hi;) {
      const mid = (lo + hi) >> 1;
      if (array[mid] < value) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const firstEventOn = (row) => lowerBound(model.eventRow, row);
  // The stretches of a row that several statements wrote, each [start, end, chain]; none for a row of one.
  const stretchesOf = (row) => {
    const found = [];
    if (row >= model.rows) return found;
    const length = model.rowStart[row + 1] - 1 - model.rowStart[row];
    for (let i = lowerBound(model.stretchRow, row); i < model.stretchRow.length && model.stretchRow[i] === row; ++i) {
      found.push([data.stretches[3 * i + 1], length, data.stretches[3 * i + 2]]);
      if (found.length > 1) found[found.length - 2][1] = found[found.length - 1][0];
    }
    return found;
  };

  // What an event did, in the picture's words.
  const sourceLabel = (e) => {
    const source = model.eventSource[e];
    return source >= 0 ? labelAt(source, model.eventRow[e])
      : model.nowhere.get(e) + ', where nothing lives';
  };
  const eventText = (e) => {
    const kind = kinds[model.eventKind[e]];
    const row = model.eventRow[e];
    const object = model.eventObject[e];
    if (model.eventSource[e] !== -1) {
      // An assignment's target by the name it held before: the event brings the new one.
      const named = kind.makes || row === 0 ? row : row - 1;
      return labelAt(object, named) + ' ' + kind.takenFrom + ' ' + sourceLabel(e);
    }
    if (kind.name === 'dangling' || kind.name === 'use-after-destruction') {
      return kind.picture + ' ' + labelAt(object, row) + ', destroyed on line ' +
        rowName(model.objects[object].died) + ': ' + kind.finding;
    }
    if (kind.mark && !kind.takesSource) return labelAt(object, row) + ' ' + kind.picture;
    return '';
  };
  // The objects' lanes: an object takes the leftmost lane free at its birth, and frees it after its death. Only the
  // objects of the classes shown take lanes, so that the lanes of a class left out leave no gap.
  const layLanes = (shown) => {
    const lanes = new Int32Array(model.objects.length).fill(-1);
    const free = [];      // lanes, kept sorted
    const dying = [];     // [died, lane], a heap by row of death
    let opened = 0;
    let leftOut = 0;
    const push = (item) => {
      dying.push(item);
      for (let at = dying.length - 1; at > 0;) {
        const up = (at - 1) >> 1;
        if (dying[up][0] <= dying[at][0]) break;
        [dying[up], dying[at]] = [dying[at], dying[up]];
        at = up;
      }
    };
    const pop = () => {
      const top = dying[0];
      const last = dying.pop();
      if (dying.length > 0) {
        dying[0] = last;
        for (let at = 0; ;) {
          const left = 2 * at + 1;
          const right = left + 1;
          let least = at;
          if (left < dying.length && dying[left][0] < dying[least][0]) least = left;
          if (right < dying.length && dying[right][0] < dying[least][0]) least = right;
          if (least === at) break;
          [dying[least], dying[at]] = [dying[at], dying[least]];
          at = least;
        }
      }
      return top;
    };
    const release = (lane) => {
      free.splice(lowerBound(free, lane), 0, lane);
    };
    model.objects.forEach((object, o) => {
      if (!shown(object)) return;
      while (dying.length > 0 && dying[0][0] < object.born) release(pop()[1]);
      let lane = -1;
      if (free.length > 0) lane = free.shift();
      else if (opened < mostLanes) lane = opened++;
      else ++leftOut;
      lanes[o] = lane;
      if (lane >= 0 && object.died >= 0) push([object.died, lane]);
    });
    // Per lane, its objects in the order of their rows: a window finds its own by a search.
    const byLane = Array.from({ length: opened }, () => []);
    const laneless = [];
    lanes.forEach((lane, o) => {
      if (lane >= 0) byLane[lane].push(o);
      else if (shown(model.objects[o])) laneless.push(o);
    });
    return { lanes, count: opened, leftOut, byLane, laneless };
  };
  // Every object's lanes, which find the objects alive at a row; and those drawn, of the class shown, each laid
  // out once when first shown.
  const everyLane = layLanes(() => true);
  const laidOut = new Map([['', everyLane]]);
  let lanes = everyLane;

  // Each object's stretches as moved from: from a move until it is assigned again, or dies.
  const hollowOf = (object) => {
    const stretches = [];
    const { start, items } = model.life;
    let movedAt = -1;
    let movedBy = -1;
    for (let i = start[object]; i < start[object + 1]; ++i) {
      const e = items[i];
      const kind = kinds[model.eventKind[e]];
      if (model.eventObject[e] !== object && movedAt < 0) {
        movedAt = model.eventRow[e];
        movedBy = e;
      } else if (model.eventObject[e] === object && kind.takesSource && !kind.makes && movedAt >= 0) {
        stretches.push([movedAt, model.eventRow[e], movedBy]);
        movedAt = -1;
      }
    }
    if (movedAt >= 0) {
      const died = model.objects[object].died;
      stretches.push([movedAt, died >= 0 ? died : model.entries, movedBy]);
    }
    return stretches;
  };

  // The header: the command, how it ended, what the trace holds, the search and the keys.
  const command = [data.program, ...data.arguments].join(' ');
  document.title = plainText(data.name) + ': waypoint-explore';
  header.append(showText(element('h1'), command));
  const ending = element('p', data.ending.trouble ? 'ending trouble' : 'ending');
  ending.id = 'ending';
  let callRows = 0;
  let crashRows = 0;  // the ending tells the crash
  for (let row = 0; row < model.rows; ++row) {
    const stream = data.origins[model.rowOrigin[row]].stream;
    if (stream === 'call') ++callRows;
    if (stream === 'crash') ++crashRows;
  }
  const elsewhere = model.rows - model.lines - callRows - crashRows;
  showText(ending, data.ending.text + '. ' + model.lines + (model.lines === 1 ? ' line' : ' lines') +
    (elsewhere > 0 ? ' and ' + elsewhere + ' more rows from elsewhere' : '') +
    (callRows > 0 ? ', ' + callRows + (callRows === 1 ? ' call' : ' calls') + ' that no line shows' : '') +
    ', ' + data.summary + '.');
  if (model.endingRow >= 0) {
    ending.append(' ');
    const link = element('a', 'line-link', 'Where it stopped');
    link.href = rowHash(model.endingRow);
    ending.append(link);
  }
  header.append(ending);
  if (!data.debug) {
    header.append(element('p', 'trouble', 'No debug information: the trace and the objects it prints are here, but ' +
      'tying lines to the source, and seeing the objects of classes that print nothing, need a program built with -g.'));
  }
  if (data.warnings.length > 0) {
    const said = element('p', 'warned', '\u26a0 ' + data.warnings.length +
      (data.warnings.length === 1 ? ' warning: the trace contradicts itself. ' : ' warnings: the trace contradicts itself. '));
    const link = element('a', 'line-link', 'The first, on line ' + rowName(data.warnings[0][0]));
    link.href = rowHash(data.warnings[0][0]);
    said.append(link);
    header.append(said);
  }
  if (data.disagreements.length > 0) {
    const count = data.disagreements.length;
    // No link: the marks are on their rows, which the trace's keys reach, and the header stays one Tab stop less.
    header.append(element('p', 'disagreed', '\u2691 ' + count + (count === 1 ? ' disagreement' : ' disagreements') +
      ' between the printed trace and the calls of the special members, the first on line ' +
      rowName(data.disagreements[0][0]) + '.'));
  }
  const tools = element('div', 'tools');
  const searchLabel = element('label', '', 'Search ');
  const search = element('input');
  search.type = 'search';
  search.id = 'search';
  search.placeholder = 'text, #n, a name, file:line';
  search.setAttribute('aria-describedby', 'search-said');
  searchLabel.append(search);
  const searchSaid = element('span', 'search-said', '');
  searchSaid.id = 'search-said';
  searchSaid.setAttribute('role', 'status');
  const keys = element('p', 'keys');
  keys.id = 'keys';
  keys.append(element('strong', '', 'Keys: '),
    '\u2191 \u2193 or k j: line; PgUp PgDn: a page; Home End: first, last; \u2190 \u2192 or h l: an object on the ' +
    'line; Enter: select it; / : search, Enter: next hit; Esc: back to the trace; Tab: next panel' +
    (model.classes.length > 1 ? ', to the class filter too, whose \u2191 \u2193 choose a class.' : '.'));
  tools.append(searchLabel, searchSaid);
  // Only the objects of one class in the lanes, when there are several.
  const classFilter = element('select');
  classFilter.id = 'class-filter';
  if (model.classes.length > 1) {
    const classLabel = element('label', '', ' Objects of ');
    const every = element('option', '', 'every class');
    every.value = '';
    classFilter.append(every);
    for (const name of model.classes) {
      const option = showText(element('option'), name);
      option.value = name;
      classFilter.append(option);
    }
    classLabel.append(classFilter);
    tools.append(classLabel);
  }
  // What the lifelines' colours and marks mean, in words beside each: a colour is never all that tells.
  const legend = element('p', 'legend');
  legend.append(element('strong', '', 'Bars: '));
  const barsShown = new Set();
  for (const kind of kinds) {
    if (barsShown.has(kind.bar)) continue;
    barsShown.add(kind.bar);
    const swatch = element('span', 'x-bar ' + kind.bar);
    swatch.style.background = kind.colour;
    legend.append(swatch, ' ' + kind.birth + '; ');
  }
  legend.append(element('strong', '', 'marks: '), '\u2192 copy, move (open head), assignment (dashed) from the ' +
    'source\'s bar; \u25cb printed; \u25c7 shifted; \u00d7 a dead object shown; \u2014 destroyed; \u25bc ' +
    (model.crashed ? 'alive at the crash (grey), no leak' : 'never destroyed') + '; white bar: moved from; \u26a0 the trace contradicts itself; \u2691 the trace and the calls ' +
    'disagree; \u2715 a dead object\'s address shown, or a member function called on it; \u25cf a line of the ' +
    'chosen object.');
  header.append(tools, keys, legend);

  // The sources, a row for each line. The files the page does not hold are listed under them, each with the reason.
  const notEmbedded = element('section', 'not-embedded');
  notEmbedded.tabIndex = 0;  // it scrolls: a Tab stop, from which the keys scroll it
  notEmbedded.append(element('h2', 'file-name', 'Not embedded in this page'));
  const notEmbeddedList = element('ul');
  notEmbedded.append(notEmbeddedList);
  const fileSections = [];
  const sourceRows = data.files.map((file, index) => {
    if (!file.embedded) {
      const item = element('li');
      item.append(showText(element('span', 'name'), file.name), ': ' + file.whyNot);
      notEmbeddedList.append(item);
      return [];
    }
    const section = element('section', 'file');
    section.tabIndex = 0;  // a Tab stop, from which the keys scroll the file
    const heading = showText(element('h2', 'file-name'), file.name);
    heading.title = plainText(file.name);
    heading.id = 'file-' + index;
    section.setAttribute('aria-labelledby', heading.id);
    if (file.stale) {
      heading.append(element('span', 'stale', ' changed after the program was built: its line numbers may be wrong'));
    }
    section.append(heading);
    const rows = file.lines.map((text, at) => {
      const row = element('div', 'src');
      row.id = 'src-' + index + '-' + (at + 1);
      row.append(element('span', 'lno', String(at + 1)), showText(element('span', 'code'), text));
      section.append(row);
      return row;
    });
    sourcesPane.append(section);
    fileSections.push(section);
    return rows;
  });
  if (notEmbeddedList.childElementCount > 0) {
    notEmbedded.append(element('p', 'note', 'A page holds only regular text files of at most 1 MiB under the ' +
      'program\'s source root' + (data.sourceRoot ? ' (' + plainText(data.sourceRoot) + ')' : '') +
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
    return plainText(data.files[file].name) + ':' + line;
  };
  // Who wrote a stretch: its chain, outermost first, as the details name a line's.
  const chainSaid = (chain) => {
    const frames = [];
    for (let node = chain; node >= 0; node = data.chains[2 * node + 1]) frames.push(data.chains[2 * node]);
    if (frames.length === 0) return 'no statement of the program\'s own';
    return frames.reverse().map((frame) => frameName(frame) + ' ' + (sourceText(frame) || data.frames[frame][2]))
      .join(' \u2192 ');
  };
  const stretchSaid = (text, [start, end, chain], at, count) => {
    const which = 'Stretch ' + (at + 1) + ' of ' + count;
    const what = start === end ? 'the line\'s end' : '\u201c' + plainText(text.slice(start, end)) + '\u201d';
    return which + ', ' + what + ', written by ' + chainSaid(chain);
  };
  // A row's text, each stretch that one statement wrote in an element of its own that says which statement:
  // spans in the trace, links in the details. A stretch of the line's end alone is shown as \u21b5.
  const showStretches = (target, row, text, tag) => {
    const stretches = stretchesOf(row);
    if (stretches.length === 0) return showText(target, text);
    stretches.forEach((stretch, at) => {
      const [start, end] = stretch;
      if (start === end && tag === 'span') return;
      const part = element(tag, 'stretch' + (at % 2 === 1 ? ' other' : '') + (start === end ? ' line-end' : ''));
      part.dataset.stretch = String(at);
      const said = stretchSaid(text, stretch, at, stretches.length);
      part.title = said;
      if (start === end) part.textContent = '\u21b5';
      else showText(part, text.slice(start, end));
      if (tag === 'a') {
        part.href = '#';
        part.setAttribute('aria-label', said);
      }
      target.append(part);
    });
    return target;
  };
  let marked = [];
  const clearSourceMarks = () => {
    for (const [row, className] of marked) row.classList.remove(className);
    marked = [];
  };
  const markSource = (frame, className) => {
    const row = sourceRow(frame);
    if (row) {
      row.classList.add(className);
      marked.push([row, className]);
    }
  };
  // Where each pane is scrolled and how high it is, as the script last knew it. A step reads no layout: a read
  // after a change to the document makes the browser lay it out at once, and again for the frame.
  const panes = new Map();
  // A pane's height is known again after the browser laid it out, when it changed.
  const resized = new ResizeObserver((entries) => {
    for (const { target } of entries) {
      const known = panes.get(target);
      if (known.height === target.clientHeight) continue;
      known.height = target.clientHeight;
      known.top = target.scrollTop;
      if (target === tracePane) paint();
    }
  });
  const paneOf = (pane) => {
    let known = panes.get(pane);
    if (!known) {
      const first = pane.querySelector('.src');
      known = { top: pane.scrollTop, height: pane.clientHeight, extent: pane.scrollHeight,
        first: first ? first.offsetTop : 0 };
      panes.set(pane, known);
      pane.addEventListener('scroll', () => { known.top = pane.scrollTop; }, { passive: true });
      resized.observe(pane);
    }
    return known;
  };
  // Scrolled before the step changes anything, the pane needs no layout to know how far it may go.
  const scrollPane = (pane, top) => {
    const known = paneOf(pane);
    known.top = Math.max(0, Math.min(Math.round(top), known.extent - known.height));
    pane.scrollTop = known.top;
  };
  // Each file scrolls on its own, so that every file of a chain can show its statement. Its rows are as high
  // as the trace's, below the file's name.
  const scrollSourceTo = (frame) => {
    const row = sourceRow(frame);
    if (!row) return;
    const pane = row.parentElement;
    const known = paneOf(pane);
    const top = known.first + (data.frames[frame][1] - 1) * rowHeight;
    if (top < known.top + 2 * rowHeight || top > known.top + known.height - 2 * rowHeight) {
      scrollPane(pane, top - known.height / 2);
    }
  };
  const scrollChainIntoView = (chain) => {
    const shown = new Set();
    for (const frame of chain) {
      const file = data.frames[frame][0];
      if (!shown.has(file)) {
        shown.add(file);
        scrollSourceTo(frame);
      }
    }
  };

  // The trace: a listbox whose rows are made for the window in view; the lanes' marks stand beside it.
  tracePane.tabIndex = -1;
  const space = element('div', 'space');
  const canvas = element('canvas', 'lanes');
  canvas.setAttribute('aria-hidden', 'true');
  const rowsLayer = element('div', 'rows');
  rowsLayer.id = 'trace-rows';
  rowsLayer.tabIndex = 0;
  rowsLayer.setAttribute('role', 'listbox');
  rowsLayer.setAttribute('aria-label', 'trace');
  rowsLayer.setAttribute('aria-description', model.lines + ' lines');
  const lanesLayer = element('div', 'lane-marks');
  space.append(canvas, rowsLayer, lanesLayer);
  tracePane.append(space);
  // The gutter: the line's number, where the row came from when not from standard output, its flags.
  const numbersWidth = 8 + 7.3 * Math.max(2, String(model.lines).length);
  const tagLeft = numbersWidth + 4;
  const flagsLeft = tagLeft + 62;  // 11 characters of the tag's 9px font: 'unwritten', 'pid 4194304'
  const lanesLeft = flagsLeft + 18;
  space.style.setProperty('--numbers', numbersWidth + 'px');
  space.style.setProperty('--tag', tagLeft + 'px');
  space.style.setProperty('--flags', flagsLeft + 'px');
  // The text stands right of the lanes drawn.
  let textLeft = 0;
  const placeText = () => {
    textLeft = lanesLeft + lanes.count * laneWidth + 8;
    space.style.setProperty('--text', textLeft + 'px');
  };
  placeText();
  space.style.height = (model.entries * rowHeight + 24) + 'px';
  if (model.entries === 0) {
    const empty = element('p', 'empty', 'The program wrote no line: there is nothing to step through. ' +
      showText(element('span'), data.ending.text).textContent + '.');
    tracePane.append(empty);
  }
  if (everyLane.leftOut > 0) {
    header.append(element('p', 'note', everyLane.leftOut + ' objects have no lane: more than ' + mostLanes +
      ' were alive at once. Their lines and lives are here all the same.'));
  }

  let selectedRow = -1;
  let selectedObject = -1;
  let objectRows = new Set();
  let laneCursor = -1;  // the object of the selected row that the arrow keys point at
  let windowFirst = 0;
  let windowEnd = 0;

  const visibleObjects = (first, end) => {
    const found = [];
    for (const inLane of lanes.byLane) {
      // The first whose life reaches the window; lives in a lane do not overlap, and come in order.
      let lo = 0;
      for (let hi = inLane.length; lo < hi;) {
        const mid = (lo + hi) >> 1;
        const died = model.objects[inLane[mid]].died;
        if (died >= 0 && died < first) lo = mid + 1;
        else hi = mid;
      }
      for (let i = lo; i < inLane.length && model.objects[inLane[i]].born < end; ++i) found.push(inLane[i]);
    }
    return found;
  };
  const laneCenter = (object) => lanesLeft + lanes.lanes[object] * laneWidth + laneWidth / 2;

  const laneMarks = new Map();  // object: its mark over its bar, for the objects of the window
  const drawLanes = (first, end) => {
    if (model.entries === 0) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(textLeft, 1);
    // As high as a window with its whole margin, the canvas is made anew (as a change of its size makes it) only
    // when the pane's height or the lanes' width changed; a window not yet grown to its margin draws into a part
    // of it. It ends a row below the trace's end, room for the mark of an object never destroyed.
    const [viewFirst, viewEnd] = viewRows();
    const rows = Math.max(1, Math.min(model.entries, Math.max(end - first, viewEnd - viewFirst + 2 * margin)));
    const base = Math.max(0, Math.min(first, model.entries - rows));
    const tall = (rows + 1) * rowHeight;
    if (canvas.width !== Math.ceil(width * ratio) || canvas.height !== Math.ceil(tall * ratio)) {
      canvas.width = Math.ceil(width * ratio);
      canvas.height = Math.ceil(tall * ratio);
      canvas.style.width = width + 'px';
      canvas.style.height = tall + 'px';
    }
    canvas.style.top = (base * rowHeight) + 'px';
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, width, tall);
    const middle = (row) => (row - base) * rowHeight + rowHeight / 2;
    const top = (row) => (row - base) * rowHeight;
    const height = top(end);  // the window's bottom
    const objects = visibleObjects(first, end);
    // The labels' font, set once: a canvas resolves a font it is given against the document's style.
    g.font = '9px "DejaVu Sans Mono", monospace';
    g.textAlign = 'center';
    for (const o of objects) {
      const object = model.objects[o];
      const kind = kinds[object.made];
      const x = laneCenter(o);
      const from = object.born >= first ? top(object.born) + 8 : top(first);
      const to = object.died >= 0 ? (object.died < end ? middle(object.died) : height) :
        (model.entries <= end ? top(model.entries) : height);
      g.fillStyle = kind.colour;
      g.fillRect(x - 4, from, 8, Math.max(to - from, 3));
      for (const [movedAt, until] of hollowOf(o)) {
        if (until < first || movedAt >= end) continue;
        const y0 = Math.max(middle(movedAt), top(first));
        const y1 = Math.min(until < end ? middle(until) : height, height);
        g.fillStyle = '#fff';
        g.fillRect(x - 4, y0, 8, y1 - y0);
        g.strokeStyle = kinds[object.made].colour;
        g.lineWidth = 1.5;
        g.strokeRect(x - 3.25, y0, 6.5, y1 - y0);
      }
      if (o === selectedObject) {
        g.strokeStyle = '#000';
        g.lineWidth = 2;
        g.strokeRect(x - 5, from, 10, Math.max(to - from, 3));
      }
      if (object.died >= 0 && object.died < end && object.died >= first && !object.overwritten) {
        g.strokeStyle = '#333';
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(x - 6, middle(object.died));
        g.lineTo(x + 6, middle(object.died));
        g.stroke();
      }
      if (object.died < 0 && model.entries <= end && model.entries >= first) {
        g.fillStyle = model.crashed ? '#555' : '#d62728';  // never destroyed: a triangle under its bar
        g.beginPath();
        g.moveTo(x - 6, top(model.entries));
        g.lineTo(x + 6, top(model.entries));
        g.lineTo(x, top(model.entries) + 8);
        g.fill();
      }
      if (object.born >= first && object.born < end) {
        const y = top(object.born) + 1;
        g.fillStyle = '#fff';
        g.strokeStyle = o === selectedObject ? '#000' : '#555';
        g.lineWidth = o === selectedObject ? 2 : 1;
        g.fillRect(x - 9, y, 18, 13);
        g.strokeRect(x - 9, y, 18, 13);
        g.fillStyle = '#000';
        g.fillText('#' + (o + 1), x, y + 10, 16);
      }
    }
    // The events of the rows: arrows from their sources, prints, shifts, crosses.
    for (let e = firstEventOn(first); e < model.events && model.eventRow[e] < end; ++e) {
      const object = model.eventObject[e];
      if (object < 0 || lanes.lanes[object] < 0) continue;
      const kind = kinds[model.eventKind[e]];
      const x = laneCenter(object);
      const y = middle(model.eventRow[e]);
      const source = model.eventSource[e];
      g.lineWidth = 1.5;
      if (source !== -1) {
        g.strokeStyle = kind.markColour || '#ff7f0e';
        g.fillStyle = g.strokeStyle;
        g.setLineDash(kind.takesSource && !kind.makes ? [4, 2] : []);
        const reach = kind.makes ? 9 : 5;
        if (source < 0) {
          g.strokeStyle = '#d62728';
          g.beginPath();
          g.moveTo(x - reach - 12, y - 7);
          g.lineTo(x - reach, y);
          g.stroke();
          g.fillStyle = '#d62728';
          g.font = 'bold 10px sans-serif';
          g.fillText('?', x - reach - 14, y - 3);
        } else {
          // A source without a lane here (its class is not shown, or no lane was free) sends a short arrow.
          const from = lanes.lanes[source] >= 0 ? laneCenter(source) : x - reach - 12;
          const tip = from <= x ? x - reach : x + reach;
          const back = from <= x ? -6 : 6;
          g.beginPath();
          g.moveTo(from, y);
          g.lineTo(tip, y);
          g.stroke();
          g.setLineDash([]);
          g.beginPath();
          g.moveTo(tip, y);
          g.lineTo(tip + back, y - 4);
          g.lineTo(tip + back, y + 4);
          g.closePath();
          if (kind.isMove) g.stroke();
          else g.fill();
        }
        g.setLineDash([]);
      } else if (kind.mark === 'print') {
        g.fillStyle = '#fff';
        g.strokeStyle = '#333';
        g.beginPath();
        g.arc(x, y, 2.5, 0, 2 * Math.PI);
        g.fill();
        g.stroke();
      } else if (kind.mark === 'shift') {
        g.fillStyle = kind.markColour;
        g.beginPath();
        g.moveTo(x, y - 6);
        g.lineTo(x + 6, y);
        g.lineTo(x, y + 6);
        g.lineTo(x - 6, y);
        g.fill();
      } else if (kind.mark === 'dangling' || kind.mark === 'use-after-destruction') {
        g.strokeStyle = kind.markColour;
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(x - 5, y - 5);
        g.lineTo(x + 5, y + 5);
        g.moveTo(x + 5, y - 5);
        g.lineTo(x - 5, y + 5);
        g.stroke();
      }
    }
    // Over each bar, an element a click and a screen reader find: the object's label and its life's ends. A mark
    // that stays in the window stays the same element, changed where it changed: a reader, or a script, that
    // holds it keeps it when the margin is made.
    const shown = new Set(objects);
    for (const [o, mark] of laneMarks) {
      if (!shown.has(o)) {
        mark.remove();
        laneMarks.delete(o);
      }
    }
    const set = (mark, name, value) => {
      if (mark.getAttribute(name) !== value) mark.setAttribute(name, value);
    };
    for (const o of objects) {
      const object = model.objects[o];
      const from = Math.max(object.born, first);
      const until = Math.min(object.died >= 0 ? object.died + 1 : model.entries, end);
      let mark = laneMarks.get(o);
      if (!mark) {
        mark = element('div', 'lane');
        mark.dataset.object = String(o + 1);
        mark.setAttribute('role', 'button');
        mark.tabIndex = -1;
        laneMarks.set(o, mark);
        lanesLayer.append(mark);
      }
      set(mark, 'class', 'lane' + (o === selectedObject ? ' chosen' : '') + (o === laneCursor ? ' pointed' : ''));
      const said = plainText(labelAt(o, from) + (model.showClass && object.className ? ' : ' + object.className : '') +
        ', ' + kinds[object.made].page + ' on line ' + rowName(object.born) +
        (object.died >= 0 ? ', destroyed on line ' + rowName(object.died) : ', ' + neverDestroyed));
      set(mark, 'aria-label', said);
      set(mark, 'title', said);
      // Through the style object: the page's policy lets no style attribute apply.
      const place = [['left', laneCenter(o) - laneWidth / 2], ['top', from * rowHeight],
        ['height', Math.max(until - from, 1) * rowHeight]];
      for (const [name, pixels] of place) {
        if (mark.style[name] !== pixels + 'px') mark.style[name] = pixels + 'px';
      }
    }
  };

  // A row's marks in its gutter: a warning of the trace, a disagreement with the calls, a dead object's
  // address shown or followed, a line of the chosen object.
  const flagsOf = (row, chosen) => (model.warnings.has(row) ? '\u26a0' : '') +
    (model.disagreements.has(row) ? '\u2691' : '') + (model.deadAddresses.has(row) ? '\u2715' : '') +
    (chosen ? '\u25cf' : '');
  const tagOf = (row) => {
    if (row === model.endingRow) return 'end';
    const origin = originOf(row);
    if (origin.unwritten) return 'unwritten';
    if (origin.stream !== 'stdout') return origin.stream;
    if (origin.process) return 'pid ' + origin.process;
    if (origin.thread) return 'thread ' + origin.thread;
    return '';
  };
  const makeRow = (row) => {
    const div = element('div', row % 2 === 0 ? 'row stripe' : 'row');
    div.id = 'row-' + row;
    div.dataset.row = String(row);
    div.setAttribute('role', 'option');
    if (row < model.rows && model.afterLine[row] === 0) div.dataset.line = String(model.lineOfRow[row]);
    div.setAttribute('aria-posinset', String(row + 1));
    div.setAttribute('aria-setsize', String(model.entries));
    const number = element('span', 'lno', model.afterLine[row] === 0 ? String(model.lineOfRow[row]) : '');
    const tag = tagOf(row);
    const tagged = element('span', 'tag', tag);
    const warned = model.warnings.get(row);
    const disagreed = model.disagreements.get(row);
    const dead = model.deadAddresses.get(row);
    const flags = element('span', 'flags', flagsOf(row, false));
    if (warned || disagreed || dead) {
      flags.title = plainText([...(warned || []), ...(disagreed || []), ...(dead || [])].join('\n'));
    }
    if (disagreed) div.classList.add('x-disagreed');
    if (dead) div.classList.add('x-dead');
    const text = element('span', 'text');
    if (row === model.endingRow) {
      div.classList.add('ending-row');
      text.textContent = '\u25a0 ' + plainText(data.ending.text);
    } else {
      const whole = rowText(row);
      const cutBy = model.cut.get(row);
      if (whole.length > shownCharacters || cutBy !== undefined) {
        showText(text, whole.slice(0, shownCharacters));
        const length = cutBy !== undefined ? cutBy : whole.length;
        text.append(element('span', 'cut', ' \u2026 (' + length.toLocaleString('en') + ' characters: ' +
          'select the line to see it whole)'));
      } else {
        showStretches(text, row, whole, 'span');
      }
      const origin = originOf(row);
      if (origin.stream === 'stderr') div.classList.add('x-stderr');
      if (origin.stream === 'call') div.classList.add('x-call');
      if (origin.stream === 'crash') div.classList.add('x-crash');
      if (origin.unwritten) div.classList.add('x-unwritten');
      if (origin.text) div.title = plainText(origin.text);
    }
    if (row === selectedRow) {
      div.classList.add('x-row');
      div.setAttribute('aria-selected', 'true');
    } else {
      div.setAttribute('aria-selected', 'false');
    }
    if (objectRows.has(row)) {
      div.classList.add('x-object-row');
      flags.textContent = flagsOf(row, true);
    }
    div.append(number, tagged, flags, text);
    return div;
  };

  // Rows in view and a margin are in the document, in the order of the trace, below each other from the
  // window's first. A step, a jump or a scroll makes at once only the rows that come into view; the margin is
  // made after the frame is painted, when the page is idle, so that the next steps find their rows made.
  const rowDivs = new Map();
  const rowsOf = (first, end) => {
    const made = document.createDocumentFragment();
    for (let row = first; row < end; ++row) {
      const div = makeRow(row);
      rowDivs.set(row, div);
      made.append(div);
    }
    return made;
  };
  // The window becomes [first, end): the rows that left it are taken out, those that came in are made.
  const setWindow = (first, end) => {
    const [oldFirst, oldEnd] = [windowFirst, windowEnd];
    windowFirst = first;
    windowEnd = end;
    rowsLayer.style.top = (first * rowHeight) + 'px';
    if (first >= oldEnd || end <= oldFirst) {
      rowDivs.clear();
      rowsLayer.replaceChildren(rowsOf(first, end));
      return;
    }
    for (const [row, div] of rowDivs) {
      if (row < first || row >= end) {
        div.remove();
        rowDivs.delete(row);
      }
    }
    if (first < oldFirst) rowsLayer.prepend(rowsOf(first, oldFirst));
    if (end > oldEnd) rowsLayer.append(rowsOf(oldEnd, end));
  };
  const viewRows = () => {
    const view = paneOf(tracePane);
    const first = Math.min(Math.floor(view.top / rowHeight), Math.max(0, model.entries - 1));
    return [first, Math.min(model.entries, first + Math.ceil(view.height / rowHeight) + 1)];
  };
  // Whether the window lacks half its margin on a side that has rows beyond it.
  const marginShort = (viewFirst, viewEnd) =>
    (windowFirst > 0 && viewFirst - windowFirst < margin / 2) ||
    (windowEnd < model.entries && windowEnd - viewEnd < margin / 2);
  let filling = false;
  const whenIdle = window.requestIdleCallback ? (task) => requestIdleCallback(task, { timeout: 200 })
    : (task) => setTimeout(task, 20);
  const fillMargin = () => {
    filling = false;
    const [viewFirst, viewEnd] = viewRows();
    if (!marginShort(viewFirst, viewEnd)) return;
    setWindow(Math.max(0, viewFirst - margin), Math.min(model.entries, viewEnd + margin));
    drawLanes(windowFirst, windowEnd);
  };
  // The rows in view made, and their lanes drawn; `redraw` draws the lanes again though no row came in.
  const paint = (redraw = false) => {
    const [viewFirst, viewEnd] = viewRows();
    if (viewFirst < windowFirst || viewEnd > windowEnd) {
      // Rows of the old window that stay near the view are kept; a jump makes the view's rows alone.
      const overlaps = viewFirst < windowEnd && viewEnd > windowFirst;
      setWindow(overlaps ? Math.max(viewFirst - margin, Math.min(windowFirst, viewFirst)) : viewFirst,
        overlaps ? Math.min(viewEnd + margin, Math.max(windowEnd, viewEnd)) : viewEnd);
      drawLanes(windowFirst, windowEnd);
    } else if (redraw) {
      drawLanes(windowFirst, windowEnd);
    }
    if (!filling && marginShort(viewFirst, viewEnd)) {
      filling = true;
      whenIdle(fillMargin);
    }
  };
  // The marks of the rows in the window, after the chosen object changed: only the rows whose mark changes.
  const markObjectRows = () => {
    for (const [row, div] of rowDivs) {
      const chosen = objectRows.has(row);
      if (div.classList.contains('x-object-row') === chosen) continue;
      div.classList.toggle('x-object-row', chosen);
      div.children[2].textContent = flagsOf(row, chosen);
    }
  };
  let painting = false;
  tracePane.addEventListener('scroll', () => {
    if (painting) return;
    painting = true;
    requestAnimationFrame(() => {
      painting = false;
      paint();
    });
  });
  // Another class shown: its lanes, packed, are drawn; the rows stay, their text moved beside the lanes.
  const showClass = (shown) => {
    if (!laidOut.has(shown)) laidOut.set(shown, layLanes((object) => object.className === shown));
    lanes = laidOut.get(shown);
    if (laneCursor >= 0 && lanes.lanes[laneCursor] < 0) laneCursor = -1;
    placeText();
    paint(true);
  };
  // The selection in the address bar. A selection that came from there, as a link's, is there already: the
  // browser's history is told only of a change, which costs it a millisecond or more.
  const keepInAddress = (hash) => {
    if (location.hash !== hash) history.replaceState(null, '', hash);
  };
  // The address bar keeps the class shown after the selection, `#line=5&class=NAME`; nothing of every class.
  const withClass = (selection) => (classFilter.value ? (selection ? selection + '&' : '#') + 'class=' +
    encodeURIComponent(classFilter.value) : selection);
  classFilter.addEventListener('change', () => {
    showClass(classFilter.value);
    const selection = /^#(?:line|object)=[^&]*/.exec(location.hash);
    keepInAddress(withClass(selection ? selection[0] : '') || '#');
  });

  const scrollTraceTo = (row) => {
    const known = paneOf(tracePane);
    const top = row * rowHeight;
    if (top < known.top + rowHeight || top > known.top + known.height - 2 * rowHeight) {
      scrollPane(tracePane, top - known.height / 3);
    }
  };

  // Links in the details.
  const lineLink = (row, text) => {
    const link = element('a', 'line-link', text || 'line ' + rowName(row));
    link.href = rowHash(row);
    return link;
  };
  const objectLink = (object, row) => {
    const link = showText(element('a', 'object-link'), labelAt(object, row));
    link.href = '#object=' + (object + 1);
    return link;
  };
  const sourceLink = (frame, innermost) => {
    const file = data.files[data.frames[frame][0]];
    const link = element('a', 'source-link' + (innermost ? ' innermost' : ''));
    showText(link, frameName(frame) + ' ' + (sourceText(frame) || data.frames[frame][2]) +
      (file.embedded ? '' : ' (not embedded)'));
    link.href = '#';
    link.title = plainText(data.frames[frame][2] + ' in ' + file.name + (file.embedded ? '' : ', not embedded: ' +
      file.whyNot));
    link.addEventListener('click', (event) => {
      event.preventDefault();
      const row = sourceRow(frame);
      scrollSourceTo(frame);
      if (row) {
        row.classList.remove('flash');
        void row.offsetWidth;  // restarts the animation
        row.classList.add('flash');
      }
    });
    return link;
  };
  // The objects alive on a row, in the order they were made: in each lane at most one, found by a search;
  // of those that found no lane, each one born by then.
  const aliveAt = (row) => {
    const alive = [];
    const objects = model.objects;
    const livesOn = (o) => objects[o].born <= row && (objects[o].died < 0 || objects[o].died >= row);
    for (const inLane of everyLane.byLane) {
      let lo = 0;
      for (let hi = inLane.length; lo < hi;) {
        const mid = (lo + hi) >> 1;
        const died = objects[inLane[mid]].died;
        if (died >= 0 && died < row) lo = mid + 1;
        else hi = mid;
      }
      if (lo < inLane.length && livesOn(inLane[lo])) alive.push(inLane[lo]);
    }
    for (const o of everyLane.laneless) {
      if (objects[o].born > row) break;
      if (livesOn(o)) alive.push(o);
    }
    return alive.sort((a, b) => a - b);
  };
  // What a row does to objects, and which objects it concerns.
  const happenedOn = (row) => {
    const happened = [];
    const concerned = new Set();
    const said = [];
    for (let e = firstEventOn(row); e < model.events && model.eventRow[e] === row; ++e) {
      const kind = kinds[model.eventKind[e]];
      const object = model.eventObject[e];
      const source = model.eventSource[e];
      if (object >= 0 && kind.name === 'destroy' && model.objects[object].died === row &&
        !model.objects[object].overwritten) {
        happened.push(labelAt(object, row) + ' destroyed');
        concerned.add(object);
      }
      if (kind.isMove && source >= 0) {
        happened.push(labelAt(source, row) + ' moved from on line ' + rowName(row) + ': ' + labelAt(object, row) +
          ' took its contents');
        concerned.add(source);
      }
      const text = eventText(e);
      if (!text) continue;
      said.push(text);
      concerned.add(object);
      if (source >= 0) concerned.add(source);
    }
    return { happened: happened.concat(said), concerned };
  };
  const wholeLine = (row) => {
    const text = rowText(row);
    const pre = element('pre', 'line-text');
    if (text.length <= shownCharacters) return showStretches(pre, row, text, 'a');
    showText(pre, text.slice(0, shownCharacters));
    const open = element('button', 'open-whole', 'Show all ' + text.length.toLocaleString('en') + ' characters');
    open.addEventListener('click', () => {
      pre.replaceChildren();
      showText(pre, text);
    });
    pre.append(' \u2026 ', open);
    return pre;
  };

  // A row of the crash as the calls tell it: the crash where it struck, a frame further out, or an object alive
  // at it, named by its number as the --events text writes it (then `object` is its index).
  const crashRowOf = (row) => {
    if (row >= model.rows || originOf(row).stream !== 'crash') return null;
    const text = rowText(row);
    const alive = /^alive at the crash #(\d+) /.exec(text);
    if (alive) {
      const object = Number(alive[1]) - 1;
      return { what: 'alive', object: object < model.objects.length ? object : -1 };
    }
    return { what: text.startsWith('crash ') ? 'struck' : 'frame', object: -1 };
  };

  const showRow = (row) => {
    const chain = chainOf(row);
    const crash = crashRowOf(row);
    details.replaceChildren();
    if (row === model.endingRow) {
      details.append(element('h2', '', model.lines > 0
        ? 'Where it stopped, after line ' + model.lineOfRow[row] + ' of ' + model.lines
        : 'Where it stopped: the program wrote no line'));
      details.append(showText(element('p', 'trouble'), data.ending.text));
    } else {
      // Out of how many lines; a run that wrote none has rows only, which "of 0" would not tell.
      const outOf = model.lines > 0 ? ' of ' + model.lines : ', the program wrote no line';
      details.append(element('h2', '', 'Line ' + rowName(row) + outOf));
      details.append(wholeLine(row));
      const stretches = stretchesOf(row);
      if (stretches.length > 0 && details.querySelector('.line-text .stretch')) {
        details.append(element('p', 'stretch-said', 'Written by ' + stretches.length + ' statements, a stretch ' +
          'each: point at a stretch of the line, or reach it with the arrow keys, to see which.'));
      }
      const cutBy = model.cut.get(row);
      if (cutBy !== undefined) {
        details.append(element('p', 'note', 'The line was ' + cutBy.toLocaleString('en') +
          ' bytes long; the explorer keeps its first MiB.'));
      }
      const origin = originOf(row);
      if (origin.text) details.append(showText(element('p', 'origin'), 'From ' + origin.text));
    }
    for (const warning of model.warnings.get(row) || []) {
      details.append(showText(element('p', 'warning'), '\u26a0 ' + warning));
    }
    for (const disagreement of model.disagreements.get(row) || []) {
      details.append(showText(element('p', 'disagreement'), '\u2691 ' + disagreement));
    }
    for (const dead of model.deadAddresses.get(row) || []) {
      details.append(showText(element('p', 'dead-address'), '\u2715 ' + dead));
    }
    const written = element('p', 'chain');
    if (chain.length === 0) {
      written.textContent = row === model.endingRow || crash ? 'Not stopped in a statement of the program\'s own.'
        : data.debug ? 'Written by no statement of the program\'s own: before main, after it, or by a library.'
          : 'No debug information: build the program with -g to see the statements that wrote this line.';
    } else {
      const called = row < model.rows && originOf(row).stream === 'call';
      // A crash's row names a frame, with the frames outside it, or the statement that made an object alive at it.
      const crashSaid = crash && { struck: 'Struck by ' + data.ending.signal + ' in ', frame: 'Called from ',
        alive: 'Made at ' }[crash.what];
      written.append(row === model.endingRow ? 'Stopped in ' : crashSaid || (called ? 'Called at '
        : stretchesOf(row).length > 0 ? 'Its last stretch written by ' : 'Written by '));
      const missing = leftOutOf(row);
      [...chain].reverse().forEach((frame, at) => {
        const fromInside = chain.length - 1 - at;
        if (at > 0) written.append(' \u2192 ');
        written.append(sourceLink(frame, at === chain.length - 1));
        if (missing.has(fromInside)) written.append(' \u2192 \u2026 ' + missing.get(fromInside) + ' more frames');
      });
    }
    details.append(written);
    const { happened, concerned } = happenedOn(row);
    if (happened.length > 0) details.append(showText(element('p', 'happened'), 'Here: ' + happened.join('; ')));
    if (crash && crash.object >= 0) {
      // Its lane ends alive at the crash: no leak.
      const said = element('p', 'happened', 'Here: ');
      said.append(objectLink(crash.object, row), ' alive at the crash, which cut its life short: no leak');
      details.append(said);
      concerned.add(crash.object);
    }
    const addresses = [];
    const list = data.addresses;
    for (let i = lowerBound(model.addressRow, row); i < model.addressRow.length && model.addressRow[i] === row; ++i) {
      addresses.push(4 * i);
    }
    if (addresses.length > 0) {
      const said = element('p', 'addresses', 'Addresses: ');
      const text = rowText(row);
      addresses.forEach((i, at) => {
        if (at > 0) said.append(', ');
        said.append(element('code', '', text.substr(list[i + 1], list[i + 2])), ' (' + data.regions[list[i + 3]] + ')');
      });
      details.append(said);
    }
    const alive = aliveAt(row);
    details.append(element('h3', '', alive.length + (alive.length === 1 ? ' object' : ' objects') + ' alive'));
    const table = element('table', 'alive');
    const head = element('tr');
    for (const title of ['object', 'address', 'region', 'history']) head.append(element('th', '', title));
    table.append(head);
    for (const o of alive.slice(0, listedAtOnce)) {
      const object = model.objects[o];
      const tableRow = element('tr');
      tableRow.dataset.object = String(o + 1);
      if (concerned.has(o) || object.born === row) tableRow.classList.add('on-line');
      const cell = element('td');
      cell.append(objectLink(o, row));
      if (object.born === row) cell.append(' (made here)');
      if (object.died === row) cell.append(' (dies here)');
      tableRow.append(cell, element('td', 'address', object.address), element('td', '', object.region),
        showText(element('td', 'history'), historyAt(o, row)));
      table.append(tableRow);
    }
    details.append(table);
    if (alive.length > listedAtOnce) {
      details.append(element('p', 'note', '\u2026 and ' + (alive.length - listedAtOnce) +
        ' more: search #n for one of them.'));
    }
    details.append(showHere(row));
  };

  // "Alive here": the objects the calls show alive at the row, by where they live: each frame of the row's
  // chain, innermost first, with its objects; then the heap, other threads' stacks, and the rest. Each object
  // with its members' values as last read by the row, and the row they were read before.
  const readBefore = (row) => (row >= model.rows ? 'after the last line' : 'before line ' + rowName(row));
  const showHere = (row) => {
    const panel = element('section', 'here');
    panel.setAttribute('aria-label', 'alive here, by where they live');
    const here = model.here;
    const alive = here.objects.filter((o) => o.born <= row && row < o.died);
    panel.append(element('h3', '', 'Alive here, by where they live: ' + alive.length +
      (alive.length === 1 ? ' object' : ' objects') + ' of the program\'s own classes'));
    if (here.why) {
      panel.append(showText(element('p', 'note'), 'The objects\' calls cannot be shown: ' + here.why));
      return panel;
    }
    // At a crash's rows the frames are the crash's.
    const chain = crashRowOf(row) ? chainOf(model.endingRow) : chainOf(row);
    const origin = originOf(row);
    const thread = origin && origin.thread > 0 ? origin.thread : 1;
    // A call row knows only its statement, not the frames around it: there the frames are its objects' own.
    const statementOnly = chain.length === 1 && data.frames[chain[0]][2] === '';
    const homes = [];
    if (statementOnly) {
      for (const object of alive.slice(0, listedAtOnce)) {
        const place = object.places[Math.max(0, lastUpTo(object.places, row))];
        if (object.thread === thread && place.depth >= 0 &&
          !homes.some((home) => home.depth === place.depth && home.fn === place.fn)) {
          homes.push({ depth: place.depth, fn: place.fn });
        }
      }
      homes.sort((x, y) => y.depth - x.depth);
    }
    const frames = (statementOnly ? homes : chain).map(() => []);
    const heap = [];
    const threads = new Map();
    const elsewhere = [];
    for (const object of alive.slice(0, listedAtOnce)) {
      const place = object.places[Math.max(0, lastUpTo(object.places, row))];
      const at = chain.length - 1 - place.depth;
      if (object.thread !== thread) {
        if (!threads.has(object.thread)) threads.set(object.thread, []);
        threads.get(object.thread).push([object, place]);
      } else if (place.depth === -1) {
        heap.push([object, place]);
      } else if (statementOnly && homes.some((home) => home.depth === place.depth && home.fn === place.fn)) {
        frames[homes.findIndex((home) => home.depth === place.depth && home.fn === place.fn)].push([object, place]);
      } else if (place.depth >= 0 && at >= 0 && at < chain.length && data.frames[chain[at]][2] === place.fn) {
        frames[at].push([object, place]);
      } else {
        elsewhere.push([object, place]);
      }
    }
    const group = (title, entries, empty) => {
      const part = element('div', 'place');
      part.append(showText(element('h4', ''), title));
      if (entries.length === 0 && empty) part.append(element('p', 'note', empty));
      const list = element('ul', 'objects');
      for (const [object, place] of entries) list.append(showObject(object, place, row));
      if (entries.length > 0) part.append(list);
      panel.append(part);
    };
    if (statementOnly) {
      panel.append(showText(element('p', 'note'), 'This call, at ' + frameName(chain[0]) +
        ', names its statement only: the frames below are those its objects live in.'));
      homes.forEach((home, at) => group((at === 0 ? 'Frame ' : 'Called from frame ') + home.fn, frames[at]));
    } else {
      chain.forEach((frame, at) => {
        group((at === 0 ? 'Frame ' : 'Called from frame ') + data.frames[frame][2] + ' at ' + frameName(frame),
          frames[at], 'no object of the program\'s own classes here');
      });
    }
    if (chain.length === 0) panel.append(element('p', 'note', 'This line has no frame of the program\'s own.'));
    if (heap.length > 0) group('The heap', heap);
    for (const [number, entries] of threads) group('The stack of thread ' + number, entries);
    if (elsewhere.length > 0) group('Elsewhere (globals, and objects of frames not in this line\'s chain)', elsewhere);
    if (alive.length > listedAtOnce) {
      panel.append(element('p', 'note', '\u2026 and ' + (alive.length - listedAtOnce) + ' more objects.'));
    }
    return panel;
  };
  const showObject = (object, place, row) => {
    const item = element('li', 'object');
    item.append(showText(element('strong', 'name'), place.name), ' ',
      showText(element('span', 'class'), object.className), ' ', element('code', 'address', object.address));
    const at = lastUpTo(object.values, row);
    const value = at >= 0 ? object.values[at] : object.values[0];
    if (!value) {
      item.append(element('p', 'note', 'Its members were not read.'));
      return item;
    }
    item.append(element('p', 'as-of', at >= 0 ? 'Its members as read ' + readBefore(value.row) + ':'
      : 'Not read yet here; its members as first read, ' + readBefore(value.row) + ':'));
    if (value.fields.length === 0) {
      item.append(element('p', 'note', 'It has no data members.'));
      return item;
    }
    const table = element('table', 'members');
    for (const [member, text] of value.fields) {
      const line = element('tr');
      line.append(showText(element('th', ''), member), showText(element('td', 'value'), text));
      table.append(line);
    }
    item.append(table);
    return item;
  };

  // A stretch of the selected line pointed at: its statement marked in the sources, and named below the line.
  const pointStretch = (row, at) => {
    const stretches = stretchesOf(row);
    const stretch = stretches[at];
    if (!stretch) return;
    marked = marked.filter(([source, className]) => {
      if (className !== 'of-stretch') return true;
      source.classList.remove(className);
      return false;
    });
    const chain = stretch[2];
    if (chain >= 0) {
      markSource(data.chains[2 * chain], 'of-stretch');
      scrollSourceTo(data.chains[2 * chain]);
    }
    for (const part of document.querySelectorAll('#details .line-text .stretch, #row-' + row + ' .stretch')) {
      part.classList.toggle('pointed', Number(part.dataset.stretch) === at);
    }
    const said = details.querySelector('.stretch-said');
    if (said) said.textContent = stretchSaid(rowText(row), stretch, at, stretches.length) + '.';
  };
  const pointedStretch = (event) => {
    const part = event.target instanceof Element && event.target.closest('.line-text .stretch');
    if (part && selectedRow >= 0) pointStretch(selectedRow, Number(part.dataset.stretch));
    return part;
  };
  details.addEventListener('mouseover', pointedStretch);
  details.addEventListener('focusin', pointedStretch);

  const markRow = (row, selected) => {
    const div = rowDivs.get(row);
    if (!div) return;
    div.classList.toggle('x-row', selected);
    div.setAttribute('aria-selected', selected ? 'true' : 'false');
  };
  const select = (row, scroll = true) => {
    if (model.entries === 0) return;
    row = Math.max(0, Math.min(model.entries - 1, row));
    const chain = chainOf(row);
    // Scrolled first, while the layout is still that of the last frame.
    scrollChainIntoView(chain);
    if (scroll) scrollTraceTo(row);
    clearSourceMarks();
    markRow(selectedRow, false);
    selectedRow = row;
    laneCursor = -1;
    chain.forEach((frame) => markSource(frame, 'in-chain'));
    if (chain.length > 0) markSource(chain[0], 'innermost');
    const leftObject = selectedObject >= 0;
    selectedObject = -1;
    if (leftObject) objectRows = new Set();
    // The rows that come into view are made with their marks; only those that stay are marked again.
    paint(leftObject);
    if (leftObject) markObjectRows();
    markRow(row, true);
    rowsLayer.setAttribute('aria-activedescendant', 'row-' + row);
    showRow(row);
    keepInAddress(withClass(rowHash(row)));
  };

  // An object's life, entry by entry, in the words of the picture's hover texts.
  const lifeOf = (o) => {
    const object = model.objects[o];
    const entries = [];
    const { start, items } = model.life;
    const renamed = model.renamed;
    let r = renamed.start[o];
    const renamesEnd = renamed.start[o + 1];
    const renameRow = (i) => data.renames[4 * renamed.items[i]];
    const renameName = (i) => data.names[data.renames[4 * renamed.items[i] + 2]];
    const skipUntold = () => {
      while (r < renamesEnd && data.renames[4 * renamed.items[r] + 3] === 0) ++r;
    };
    const nowNamed = (now, name) => now + (name === '' ? ' with no name' : ' named ' + name);
    skipUntold();
    for (let i = start[o]; i < start[o + 1] || r < renamesEnd; skipUntold()) {
      if (i < start[o + 1] && (r === renamesEnd || model.eventRow[items[i]] <= renameRow(r))) {
        const e = items[i++];
        const kind = kinds[model.eventKind[e]];
        const row = model.eventRow[e];
        let said;
        if (model.eventObject[e] !== o) {
          said = 'moved from: its contents went to ' + labelAt(model.eventObject[e], row);
        } else if (model.eventSource[e] !== -1) {
          said = kind.takenFrom + ' ' + (model.eventSource[e] >= 0 ? labelAt(model.eventSource[e], row)
            : model.nowhere.get(e) + ', where nothing lived');
        } else if (kind.makes || kind.takesSource) {
          said = kinds[object.made].birth;
        } else {
          said = kind.picture;
        }
        if (r < renamesEnd && renameRow(r) === row && model.eventObject[e] === o) {
          said += ', ' + nowNamed('now', renameName(r));
          ++r;
        }
        entries.push([row, said]);
      } else {
        entries.push([renameRow(r), nowNamed('now', renameName(r))]);
        ++r;
      }
    }
    if (object.overwritten) entries.push([object.died, 'overwritten: another object was made at its address']);
    return entries;
  };
  const objectLines = (o) => {
    const object = model.objects[o];
    const lines = new Set([object.born]);
    if (object.died >= 0) lines.add(object.died);
    const { start, items } = model.life;
    for (let i = start[o]; i < start[o + 1]; ++i) lines.add(model.eventRow[items[i]]);
    for (const [movedAt] of hollowOf(o)) lines.add(movedAt);
    // Its prints and the arrows of the copies, moves and assignments made from it.
    for (let i = model.shown.start[o]; i < model.shown.start[o + 1]; ++i) {
      const row = data.shown[4 * model.shown.items[i]];
      for (let e = firstEventOn(row); e < model.events && model.eventRow[e] === row; ++e) {
        if (model.eventObject[e] === o && kinds[model.eventKind[e]].mark) lines.add(row);
      }
    }
    for (let i = model.sourced.start[o]; i < model.sourced.start[o + 1]; ++i) {
      lines.add(model.eventRow[model.sourced.items[i]]);
    }
    return [...lines].sort((a, b) => a - b);
  };
  // A long list, shown a part at a time: a button adds the next part.
  const longList = (container, items, add) => {
    let shown = 0;
    const more = element('button', 'more');
    const next = () => {
      for (const item of items.slice(shown, shown + listedAtOnce)) add(item);
      shown = Math.min(items.length, shown + listedAtOnce);
      more.textContent = 'Show ' + Math.min(listedAtOnce, items.length - shown) + ' more of ' +
        (items.length - shown);
      more.hidden = shown >= items.length;  // not yet in the document at the first part
    };
    more.addEventListener('click', next);
    next();
    return more;
  };

  const selectObject = (o, scroll = true) => {
    const object = model.objects[o];
    if (!object) return;
    const sorted = objectLines(o);
    // Scrolled first, while the layout is still that of the last frame.
    const first = sorted.find((row) => chainOf(row).length > 0);
    scrollChainIntoView(first === undefined ? [] : chainOf(first));
    if (scroll) scrollTraceTo(object.born);
    clearSourceMarks();
    markRow(selectedRow, false);
    selectedObject = o;
    selectedRow = -1;
    objectRows = new Set(sorted);
    for (const frame of framesOf(sorted)) markSource(frame, 'of-object');
    paint(true);
    markObjectRows();
    details.replaceChildren();
    const kind = kinds[object.made];
    const heading = showText(element('h2', ''), label(o));
    const bar = element('span', 'x-bar ' + kind.bar);
    bar.style.background = kind.colour;
    bar.title = kind.birth;
    heading.prepend(bar);
    details.append(heading);
    details.append(element('p', '', (object.className ? object.className + ', a' : 'A') + 't ' + object.address +
      ' (' + object.region + '), ' + kind.page + ' on line ' + rowName(object.born) +
      (object.died < 0 ? ', ' + neverDestroyed + '.' : ', destroyed on line ' + rowName(object.died) + '.')));
    const entries = lifeOf(o);
    details.append(element('h3', '', 'Its life: ' + entries.length + (entries.length === 1 ? ' entry' : ' entries')));
    const life = element('ul', 'life');
    details.append(life);
    const more = longList(life, entries, ([row, said]) => {
      const item = element('li');
      item.append(lineLink(row), ': ');
      showText(item, said);
      life.append(item);
    });
    details.append(more);
    if (object.died < 0) {
      details.append(element('p', '', model.crashed ? 'Alive at the crash, which ended its life: no leak.'
        : 'Never destroyed.'));
    }
    const list = element('p', 'its-lines', 'Its lines: ');
    sorted.slice(0, listedAtOnce).forEach((row, at) => {
      if (at > 0) list.append(', ');
      list.append(lineLink(row, rowName(row)));
    });
    if (sorted.length > listedAtOnce) list.append(' \u2026 and ' + (sorted.length - listedAtOnce) + ' more');
    details.append(list);
    keepInAddress(withClass('#object=' + (o + 1)));
  };

  const rowOfName = (name) => {
    const found = /^(\d+)(?:\+(\d+))?$/.exec(name);
    if (!found) return name === 'end' && model.endingRow >= 0 ? model.endingRow : -1;
    const line = Number(found[1]);
    const after = found[2] === undefined ? 0 : Number(found[2]);
    if (after === 0) return line >= 1 && line <= model.lines ? model.rowOfLine[line - 1] : -1;
    const row = (line === 0 ? 0 : model.rowOfLine[line - 1] + 1) + after - 1;
    return row < model.entries && model.lineOfRow[row] === line && model.afterLine[row] === after ? row : -1;
  };
  const fromHash = () => {
    const found = /^#(?:(line|object)=([0-9+]+|end))?(?:(?:&|(?<=^#))class=([^&]*))?$/.exec(location.hash);
    if (!found) return false;
    if (found[3] !== undefined && model.classes.length > 1) {
      let name = '';
      try {
        name = decodeURIComponent(found[3]);
      } catch (error) {
        name = '';  // not a name the page wrote: every class
      }
      if (!model.classes.includes(name)) name = '';
      if (name !== classFilter.value) {
        classFilter.value = name;
        showClass(name);
      }
    }
    if (found[1] === undefined) return false;
    if (found[1] === 'line') {
      const row = rowOfName(found[2]);
      if (row < 0 && model.lines > 0) select(/^\d+$/.test(found[2]) ? model.rowOfLine[Math.min(model.lines,
        Math.max(1, Number(found[2]))) - 1] : 0);
      else if (row >= 0) select(row);
    } else {
      selectObject(Number(found[2]) - 1);
    }
    return true;
  };

  // Search: a text, an object by #n or by a name it holds, a statement by file:line.
  let lastSearch = '';
  let hits = null;
  let hitAt = -1;
  const statementRows = (file, line) => {
    const frames = new Set();
    data.frames.forEach(([f, l], index) => {
      const name = data.files[f].name;
      if (l === line && (name === file || name.endsWith('/' + file))) frames.add(index);
    });
    if (frames.size === 0) return [];
    // A chain holds the frame when its top does or its callers' chain does: each found once, by walking up to
    // a chain already known.
    const holds = new Int8Array(data.chains.length / 2);  // 0: not known yet, 1: holds it, 2: does not
    for (let node = 0; node < holds.length; ++node) {
      const path = [];
      let at = node;
      while (at >= 0 && holds[at] === 0 && !frames.has(data.chains[2 * at])) {
        path.push(at);
        at = data.chains[2 * at + 1];
      }
      const found = at < 0 ? 2 : holds[at] === 0 ? 1 : holds[at];
      if (at >= 0 && holds[at] === 0) holds[at] = 1;
      for (const walked of path) holds[walked] = found;
    }
    const found = [];
    for (let row = 0; row < model.rows; ++row) {
      if (model.rowChain[row] >= 0 && holds[model.rowChain[row]] === 1) found.push({ row });
    }
    return found;
  };
  const objectsNamed = (name) => {
    const found = new Set();
    model.objects.forEach((object, o) => { if (object.name === name) found.add(o); });
    for (let r = 0; r < model.renames; ++r) {
      if (data.names[data.renames[4 * r + 2]] === name) found.add(data.renames[4 * r + 1]);
    }
    return [...found].sort((a, b) => a - b).map((object) => ({ object }));
  };
  // The next row at or after `from` whose text holds `text`: one search through the one string.
  const nextTextRow = (text, from) => {
    for (const start of [from, 0]) {
      const at = model.text.indexOf(text, model.rowStart[Math.min(start, model.rows)]);
      if (at >= 0) {
        let row = lowerBound(model.rowStart, at + 1, model.rows + 1) - 1;
        row = Math.max(0, row);
        // The match lies in the row it starts in unless it holds a line end.
        if (model.text.slice(at, at + text.length).indexOf('\n') < 0) return row;
      }
      if (start === 0) break;
    }
    return -1;
  };
  const runSearch = (again) => {
    const query = search.value.trim();
    if (!query) {
      searchSaid.textContent = '';
      return;
    }
    if (query !== lastSearch) {
      lastSearch = query;
      hitAt = -1;
      const number = /^#(\d+)$/.exec(query);
      const statement = /^(.+):(\d+)$/.exec(query);
      if (number) {
        const o = Number(number[1]) - 1;
        hits = o >= 0 && o < model.objects.length ? [{ object: o }] : [];
      } else if (statement && statementRows(statement[1], Number(statement[2])).length > 0) {
        hits = statementRows(statement[1], Number(statement[2]));
      } else {
        hits = objectsNamed(query);
        if (hits.length === 0) hits = null;  // a text: found row by row as asked
      }
    }
    if (hits === null) {
      const from = again && selectedRow >= 0 ? selectedRow + 1 : Math.max(selectedRow, 0);
      const row = nextTextRow(query, from);
      if (row < 0) {
        searchSaid.textContent = 'not found';
        return;
      }
      select(row);
      searchSaid.textContent = 'line ' + rowName(row);
      return;
    }
    if (hits.length === 0) {
      searchSaid.textContent = 'not found';
      return;
    }
    hitAt = (hitAt + 1) % hits.length;
    const hit = hits[hitAt];
    if (hit.object !== undefined) selectObject(hit.object);
    else select(hit.row);
    searchSaid.textContent = (hitAt + 1) + ' of ' + hits.length;
  };
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      runSearch(true);
    } else if (event.key === 'Escape') {
      rowsLayer.focus();
    }
  });
  search.addEventListener('search', () => { if (search.value === '') searchSaid.textContent = ''; });

  // Clicks: on a bar, its object; on a row, its line.
  tracePane.addEventListener('click', (event) => {
    const lane = event.target.closest('.lane');
    if (lane) {
      selectObject(Number(lane.dataset.object) - 1, false);
      return;
    }
    const box = space.getBoundingClientRect();
    const row = Math.floor((event.clientY - box.top) / rowHeight);
    if (row >= 0 && row < model.entries) select(row, false);
    // A click on a stretch of the line names its statement too.
    const part = event.target.closest('.stretch');
    if (part && row === selectedRow) pointStretch(row, Number(part.dataset.stretch));
  });
  details.addEventListener('click', (event) => {
    if (pointedStretch(event)) {
      event.preventDefault();
      const source = marked.find(([, className]) => className === 'of-stretch');
      if (source) {
        source[0].classList.remove('flash');
        void source[0].offsetWidth;  // restarts the animation
        source[0].classList.add('flash');
      }
      return;
    }
    const row = event.target.closest('tr[data-object]');
    if (row && !event.target.closest('a')) selectObject(Number(row.dataset.object) - 1);
  });

  // The objects alive on the selected row, in lane order, for the arrow keys.
  const pointAtObject = (step) => {
    if (selectedRow < 0) return;
    const alive = aliveAt(selectedRow).filter((o) => lanes.lanes[o] >= 0)
      .sort((a, b) => lanes.lanes[a] - lanes.lanes[b]);
    if (alive.length === 0) return;
    const at = alive.indexOf(laneCursor);
    laneCursor = alive[at < 0 ? (step > 0 ? 0 : alive.length - 1) : (at + step + alive.length) % alive.length];
    for (const mark of lanesLayer.children) mark.classList.toggle('pointed', Number(mark.dataset.object) === laneCursor + 1);
    searchSaid.textContent = plainText(labelAt(laneCursor, selectedRow)) + ': Enter selects it';
  };
  const page = () => Math.max(1, Math.floor(paneOf(tracePane).height / rowHeight) - 2);
  rowsLayer.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const here = selectedRow >= 0 ? selectedRow : selectedObject >= 0 ? model.objects[selectedObject].born : -1;
    const moves = { ArrowDown: 1, j: 1, ArrowUp: -1, k: -1, PageDown: page(), PageUp: -page() };
    if (event.key in moves) {
      select(here < 0 ? 0 : here + moves[event.key]);
    } else if (event.key === 'Home') {
      select(0);
    } else if (event.key === 'End') {
      select(model.entries - 1);
    } else if (event.key === 'ArrowRight' || event.key === 'l') {
      pointAtObject(1);
    } else if (event.key === 'ArrowLeft' || event.key === 'h') {
      pointAtObject(-1);
    } else if (event.key === 'Enter' && laneCursor >= 0) {
      selectObject(laneCursor);
    } else {
      return;
    }
    event.preventDefault();
  });
  // Keys that work wherever the focus is, but in the search field.
  document.addEventListener('keydown', (event) => {
    const typing = event.target instanceof Element && event.target.closest('input, textarea, select');
    if (event.altKey || event.ctrlKey || event.metaKey || typing) return;
    if (event.key === '/') {
      event.preventDefault();
      search.focus();
      search.select();
      return;
    }
    if (rowsLayer.contains(event.target)) return;  // the listbox's own keys
    if (event.target instanceof Element && event.target.closest('#sources, #details') &&
      !['j', 'k', 'Escape'].includes(event.key)) return;
    const step = { ArrowDown: 1, j: 1, ArrowUp: -1, k: -1 }[event.key];
    if (step) {
      event.preventDefault();
      const here = selectedRow >= 0 ? selectedRow : selectedObject >= 0 ? model.objects[selectedObject].born : -1;
      select(here < 0 ? 0 : here + step);
    } else if (event.key === 'Escape') {
      rowsLayer.focus();
    }
  });
  // The details: one Tab stop; the arrow keys go from link to link within it, Enter follows one.
  details.tabIndex = 0;
  details.setAttribute('aria-live', 'polite');
  new MutationObserver(() => {
    for (const link of details.querySelectorAll('a, button')) link.tabIndex = -1;
  }).observe(details, { childList: true, subtree: true });
  details.addEventListener('keydown', (event) => {
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (!step || event.altKey || event.ctrlKey || event.metaKey) return;
    const links = [...details.querySelectorAll('a, button')];
    if (links.length === 0) return;
    const at = links.indexOf(document.activeElement);
    const next = at < 0 ? (step > 0 ? 0 : links.length - 1) : Math.max(0, Math.min(links.length - 1, at + step));
    links[next].focus();
    links[next].scrollIntoView({ block: 'nearest' });
    event.preventDefault();
  });
  window.addEventListener('hashchange', fromHash);

  for (const pane of [tracePane, ...fileSections]) paneOf(pane);
  // The first window is made whole at once: no margin is left to make while the reader begins.
  paint();
  fillMargin();
  if (!fromHash()) {
    if (model.entries === 0) {
      details.append(element('p', 'note', 'An empty run: the program wrote no line, so there is no line to select.'));
    } else {
      details.append(element('p', 'note',
        'Click a line of the trace, or press \u2193 or j, to see the statements that wrote it and the objects ' +
        'alive then. Click a bar or a label #n to see an object\'s lines. The address bar keeps the selection: ' +
        'send it to show someone this step.'));
    }
  }
  document.body.dataset.state = 'ready';
})();

import { describe, expect, it } from 'vitest';
import {
  contentTypeFor,
  fileSizeText,
  MAX_ATTACHMENT_BYTES,
  progressText,
  rejectionText,
  withFiles,
  withoutEntry,
  type AttachmentStatus,
  type ComposerAttachment,
} from './rules';

function file(name: string, size: number, type = ''): File {
  const f = new File([], name, { type });
  Object.defineProperty(f, 'size', { value: size });
  return f;
}
let seq = 0;
const entry = (f: File, status: AttachmentStatus = 'pending'): ComposerAttachment => ({
  id: `e${++seq}`,
  file: f,
  previewUrl: null,
  objectKey: status === 'uploaded' ? `attachments/${seq}` : null,
  publicUrl: null,
  status,
  error: null,
  progress: null,
});
const listed = (n: number) => Array.from({ length: n }, (_, i) => entry(file(`listed-${i}.txt`, 10)));
const photo = file('photo.png', 1000, 'image/png');

describe('adding files to the composer', () => {
  it.each<[string, ComposerAttachment[], File[], string[], number]>([
    ['seven on an empty list: five fit', [], Array.from({ length: 7 }, (_, i) => file(`f${i}.txt`, 1)), ['f0.txt', 'f1.txt', 'f2.txt', 'f3.txt', 'f4.txt'], 2],
    ['room for the rest of five', listed(3), [file('a', 1), file('b', 1), file('c', 1)], ['a', 'b'], 1],
    ['a full list takes nothing', listed(5), [file('a', 1)], [], 1],
    ['exactly 25 MiB is accepted', [], [file('big.bin', MAX_ATTACHMENT_BYTES)], ['big.bin'], 0],
    ['one byte more is not', [], [file('big.bin', MAX_ATTACHMENT_BYTES + 1)], [], 1],
    ['an empty file is not', [], [file('empty.txt', 0)], [], 1],
    ['a blank name is not', [], [file('  ', 5)], [], 1],
    ['a refused file leaves room for the next', listed(4), [file('big', MAX_ATTACHMENT_BYTES + 1), file('ok', 2)], ['ok'], 1],
    // The same file picked twice is two entries: each gets its own upload and key.
    ['the same file twice', [], [photo, photo], ['photo.png', 'photo.png'], 0],
  ])('%s', (_case, before, files, added, rejected) => {
    const result = withFiles(before, files, (f) => entry(f));
    expect(result.list.slice(before.length).map((e) => e.file.name)).toEqual(added);
    expect(result.list.slice(0, before.length)).toEqual(before);
    expect(new Set(result.list.map((e) => e.id)).size).toBe(result.list.length);
    expect(result.rejected).toBe(rejected);
  });

  it('says how many files were refused, in every language the same', () => {
    expect(rejectionText(1)).toBe('Bir dosya eklenemedi. Dosya başına sınır 25 MB.');
    expect(rejectionText(2)).toBe('2 dosya eklenemedi. Dosya başına sınır 25 MB.');
  });

  it.each<[string, boolean, boolean]>([
    ['an idle list lets an entry go', false, true],
    ['a running send keeps every entry, also one being uploaded', true, false],
  ])('%s', (_case, sending, removed) => {
    const list = [entry(file('a.txt', 1), 'uploaded'), entry(file('b.txt', 1), 'uploading'), entry(file('c.txt', 1))];
    for (const target of list) {
      const result = withoutEntry(list, target.id, sending);
      expect(result.removed).toBe(removed ? target : null);
      expect(result.list.map((e) => e.id)).toEqual(list.filter((e) => !removed || e !== target).map((e) => e.id));
    }
    expect(withoutEntry(list, 'unknown', false).removed).toBeNull();
  });
});

describe('what a file is sent as and how its size reads', () => {
  it.each([
    ['shot.JPG', '', 'image/jpeg'],
    ['a.jpeg', '', 'image/jpeg'],
    ['a.png', '', 'image/png'],
    ['a.webp', '', 'image/webp'],
    ['a.gif', '', 'image/gif'],
    ['doc.PDF', '', 'application/pdf'],
    ['notes.txt', '', 'application/octet-stream'],
    ['no-extension', '', 'application/octet-stream'],
    ['photo.png', 'image/x-own', 'image/x-own'],
  ])('%s (%s) → %s', (name, type, expected) => {
    expect(contentTypeFor({ name, type })).toBe(expected);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [MAX_ATTACHMENT_BYTES, '25.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it('progress reads bytes and whole percent', () => {
    expect(progressText({ loaded: 13107200, total: MAX_ATTACHMENT_BYTES })).toBe('12.5 MB / 25.0 MB · 50%');
    expect(progressText({ loaded: 0, total: 0 })).toBe('0 B / 0 B · 0%');
  });
});

// Web links in message text: tokenising, the first link of a draft, host labels.

export type TextPart = { key: string; type: 'text'; value: string } | { key: string; type: 'url'; value: string; url: string };

const LINK_PATTERN = /\bhttps?:\/\/[^\s<]+/gi;
const TRAILING_PUNCTUATION = /[.,!?;:]$/;

/** True for an absolute http(s) address. */
export function isWebLink(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n += 1;
  return n;
}

/** A matched address without sentence punctuation or an unbalanced closing parenthesis. */
function stripTrailing(match: string): string {
  let out = match;
  for (;;) {
    const before = out;
    while (TRAILING_PUNCTUATION.test(out)) out = out.slice(0, -1);
    while (out.endsWith(')') && count(out, ')') > count(out, '(')) out = out.slice(0, -1);
    if (out === before) return out;
  }
}

export function tokenizeLinks(text: string, keyPrefix: string): TextPart[] {
  const parts: TextPart[] = [];
  let counter = 0;
  let last = 0;
  const pushText = (value: string) => {
    if (value) parts.push({ key: `${keyPrefix}:text:${counter++}`, type: 'text', value });
  };
  for (const match of text.matchAll(LINK_PATTERN)) {
    const index = match.index ?? 0;
    pushText(text.slice(last, index));
    const raw = match[0];
    const stripped = stripTrailing(raw);
    if (stripped && isWebLink(stripped)) {
      parts.push({ key: `${keyPrefix}:url:${counter++}`, type: 'url', value: stripped, url: stripped });
      pushText(raw.slice(stripped.length));
    } else pushText(raw);
    last = index + raw.length;
  }
  pushText(text.slice(last));
  return parts;
}

/** The first web link of a text, or null. */
export function firstLink(text: string): string | null {
  for (const match of text.matchAll(LINK_PATTERN)) {
    const stripped = stripTrailing(match[0]);
    if (stripped && isWebLink(stripped)) return stripped;
  }
  return null;
}

/** Host name without one leading "www.", lower case; null when the address does not parse. */
export function linkHost(url: string): string | null {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host.replace(/^www\./, '') || null;
  } catch {
    return null;
  }
}

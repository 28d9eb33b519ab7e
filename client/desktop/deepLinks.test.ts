import { describe, expect, it, vi } from 'vitest';
import { parseDeepLink, parseDeepLinkBatch } from './deepLinks';

const none = { handoffCode: null, inviteCode: null };
const invite = (inviteCode: string) => ({ handoffCode: null, inviteCode });
const long = 'a'.repeat(64);

describe('parseDeepLink', () => {
  it.each([
    ['handoff with invite', 'parlint://auth?code=H1&invite=abc', { handoffCode: 'H1', inviteCode: 'abc' }],
    ['handoff alone', 'parlint://auth?code=H1', { handoffCode: 'H1', inviteCode: null }],
    ['invite through auth without a code', 'parlint://auth?invite=abc', invite('abc')],
    ['host in capitals, escaped spaces trimmed', 'parlint://AUTH?code=%20x%20', { handoffCode: 'x', inviteCode: null }],
    ['scheme in capitals', 'PARLINT://invite/abc', invite('abc')],
    ['empty values count as absent', 'parlint://auth?code=&invite=%20', none],
    ['invite path', 'parlint://invite/Ab-9_z', invite('Ab-9_z')],
    ['query and fragment are not part of the code', 'parlint://invite/abc?x=1#y', invite('abc')],
    ['leading slashes removed, a later slash is refused', 'parlint://invite//abc/', none],
    ['later segments are part of the code, so refused', 'parlint://invite/abc/def', none],
    ['percent escapes stay undecoded, so refused', 'parlint://invite/ab%2Fcd', none],
    ['escaped invite of an auth link decodes to a forbidden code', 'parlint://auth?code=H&invite=a%2Fb', { handoffCode: 'H', inviteCode: null }],
    ['64 characters accepted', `parlint://invite/${long}`, invite(long)],
    ['65 characters refused', `parlint://invite/${long}b`, none],
    ['non-ASCII letters refused', 'parlint://invite/%C3%A7ay', none],
    ['empty invite path', 'parlint://invite/', none],
    ['unknown host', 'parlint://profile/abc', none],
    ['other scheme', 'https://parlint.example/invite/abc', none],
    ['scheme lookalike', 'parlint-x://invite/abc', none],
    ['no authority', 'parlint:invite/abc', none],
    ['not a URL', 'invite/abc', none],
    ['empty text', '', none],
  ])('%s', (_name, text, expected) => {
    expect(parseDeepLink(text)).toEqual(expected);
  });
});

describe('parseDeepLinkBatch', () => {
  it.each([
    ['null', null, none],
    ['empty list', [], none],
    ['foreign link before an invite', ['https://example.com/x', 'parlint://invite/abc'], invite('abc')],
    ['several invites: the first wins', ['parlint://invite/one', 'parlint://invite/two'], invite('one')],
    ['a refused invite does not hide the next link', ['parlint://invite/bad%20code', 'parlint://invite/good'], invite('good')],
    ['handoff after an invite: the invite is first', ['parlint://invite/abc', 'parlint://auth?code=H'], invite('abc')],
    ['nothing usable', ['parlint://profile/x', 'nonsense'], none],
  ])('%s', (_name, batch, expected) => {
    expect(parseDeepLinkBatch(batch as string[] | null)).toEqual(expected);
  });
});

describe('on an engine that leaves the host of a non-special scheme in the path', () => {
  class OlderUrl extends URL {
    override get hostname() {
      return '';
    }
    override get pathname() {
      return `//${super.hostname}${super.pathname}`;
    }
  }

  it.each([
    ['parlint://invite/abc', invite('abc')],
    ['parlint://Auth?code=H&invite=abc', { handoffCode: 'H', inviteCode: 'abc' }],
    ['parlint://profile/abc', none],
  ])('%s', (text, expected) => {
    vi.stubGlobal('URL', OlderUrl);
    try {
      expect(parseDeepLink(text)).toEqual(expected);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

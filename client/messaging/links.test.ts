import { describe, expect, it } from 'vitest';
import { firstLink, isWebLink, linkHost, tokenizeLinks } from './links';

const show = (text: string) => tokenizeLinks(text, 'm').map((p) => (p.type === 'url' ? `<${p.url}>` : p.value)).join('|');

describe('link tokenizer', () => {
  it.each([
    ['full stop after a link', 'see https://a.io/x. next', 'see |<https://a.io/x>|.| next'],
    ['several trailing marks', 'wow http://a.io!?;', 'wow |<http://a.io>|!?;'],
    ['balanced parentheses in the path', 'https://en.wiki.org/A_(b)', '<https://en.wiki.org/A_(b)>'],
    ['link written inside parentheses', '(https://a.io/x)', '(|<https://a.io/x>|)'],
    ['parenthesis then full stop', '(see https://a.io/x).', '(see |<https://a.io/x>|).'],
    ['full stop inside the parentheses', '(https://a.io/x.)', '(|<https://a.io/x>|.)'],
    ['scheme in capitals', 'HTTPS://A.IO/Q', '<HTTPS://A.IO/Q>'],
    ['ends before <', 'x https://a.io/p<b>', 'x |<https://a.io/p>|<b>'],
    ['internationalised host', 'go https://bücher.de/ü', 'go |<https://bücher.de/ü>'],
    ['javascript scheme stays text', 'javascript:alert(1)//https', 'javascript:alert(1)//https'],
    ['other schemes stay text', 'ftp://a.io mailto:a@b.io', 'ftp://a.io mailto:a@b.io'],
    ['no word boundary before the scheme', 'xhttps://a.io', 'xhttps://a.io'],
    ['scheme without a host', 'http://', 'http://'],
    ['query and fragment kept', 'https://a.io/p?q=1&r=2#top,', '<https://a.io/p?q=1&r=2#top>|,'],
    ['two links', 'http://a.io and https://b.io', '<http://a.io>| and |<https://b.io>'],
  ])('%s', (_name, text, expected) => {
    expect(show(text)).toBe(expected);
  });

  it('keys share one running counter', () => {
    expect(tokenizeLinks('a https://a.io b', 'p').map((p) => p.key)).toEqual(['p:text:0', 'p:url:1', 'p:text:2']);
  });

  it('first link skips what is not a web link', () => {
    expect(firstLink('http:// then (https://b.io/x).')).toBe('https://b.io/x');
    expect(firstLink('nothing here')).toBeNull();
  });

  it.each([
    ['https://WWW.Example.COM/a', 'example.com'],
    ['http://www.www.a.io', 'www.a.io'],
    ['https://bücher.de', 'xn--bcher-kva.de'],
    ['not a url', null],
  ])('host of %s', (url, host) => expect(linkHost(url)).toBe(host));

  it.each([
    ['https://a.io', true],
    ['HTTP://a.io', true],
    ['javascript:alert(1)', false],
    ['mailto:a@b.io', false],
    ['//a.io', false],
    ['data:text/html,hi', false],
  ])('web link test %s', (url, ok) => expect(isWebLink(url)).toBe(ok));
});

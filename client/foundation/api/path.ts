/**
 * One path segment built from a value that may come from outside (a pasted invite code,
 * an id from a link). Percent-encoding keeps "/", "?" and "#" inside the segment; dot
 * segments and empty values would still move the request to another endpoint, so they
 * are refused before anything is sent.
 */
export function segment(value: string | number): string {
  const text = String(value);
  const encoded = encodeURIComponent(text);
  if (encoded === '' || /^(\.|%2e){1,2}$/i.test(encoded)) {
    throw new Error(`Invalid path parameter: ${JSON.stringify(text)}`);
  }
  return encoded;
}

/** A path from literal parts and path parameters: path`/servers/${id}/channels`. */
export function path(parts: TemplateStringsArray, ...params: (string | number)[]): string {
  let result = parts[0] ?? '';
  params.forEach((param, index) => {
    result += segment(param) + (parts[index + 1] ?? '');
  });
  return result;
}

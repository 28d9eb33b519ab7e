// Builds keys.json from the catalog key listing (a markdown bullet list:
// "- `ns` (count):" followed by one line of groups "sub: a, b; c, d").
// Usage: node extract-keys.mjs <listing.md> > ../keys.json
import { readFileSync } from 'node:fs';

const text = readFileSync(process.argv[2], 'utf8');
const lines = text.split('\n');
const result = {};
let failures = 0;
for (let i = 0; i < lines.length; i += 1) {
  const head = /^- `([A-Za-z]+)` \((\d+)\):\s*$/.exec(lines[i]);
  if (!head) continue;
  const [, ns, countText] = head;
  const body = lines[i + 1].trim().replace(/\.$/, '');
  const keys = [];
  for (const group of body.split('; ')) {
    const m = /^([A-Za-z0-9_.]+): (.*)$/.exec(group);
    const prefix = m ? `${m[1]}.` : '';
    const items = (m ? m[2] : group).split(', ');
    for (const item of items) keys.push(`${ns}.${prefix}${item.trim()}`);
  }
  if (keys.length !== Number(countText)) {
    failures += 1;
    process.stderr.write(`${ns}: listed ${countText}, parsed ${keys.length}\n`);
  }
  result[ns] = keys;
}
if (failures > 0) process.exit(1);
process.stdout.write(`${JSON.stringify(result, null, 2)}\n`);

// Reads a JSON list of {input, base, set} from the file named by the first argument and
// prints, for each, the fields of Node's URL after the setters ran, or {failure: true}.
'use strict';
const fs = require('fs');

const fields = (u) => ({
  href: u.href,
  origin: u.origin,
  protocol: u.protocol,
  username: u.username,
  password: u.password,
  host: u.host,
  hostname: u.hostname,
  port: u.port,
  pathname: u.pathname,
  search: u.search,
  hash: u.hash,
});

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = cases.map(({input, base, set}) => {
  let url;
  try {
    url = base === null ? new URL(input) : new URL(input, base);
  } catch (e) {
    return {failure: true};
  }
  for (const [name, value] of set) url[name] = value;
  return fields(url);
});
process.stdout.write(JSON.stringify(results));

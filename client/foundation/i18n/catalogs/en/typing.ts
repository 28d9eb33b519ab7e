import { textFn, type Catalog } from '../../types';

const typing: Catalog = {
  'typing.many': textFn({ count: 'number' }, ({ count }) => `${count} people are typing...`),
  'typing.one': '{name} is typing...',
  'typing.two': '{first} and {second} are typing...',
};

export default typing;

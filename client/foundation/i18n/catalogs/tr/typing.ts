import { textFn, type Catalog } from '../../types';

const typing: Catalog = {
  'typing.many': textFn({ count: 'number' }, ({ count }) => `${count} kişi yazıyor...`),
  'typing.one': '{name} yazıyor...',
  'typing.two': '{first} ve {second} yazıyor...',
};

export default typing;

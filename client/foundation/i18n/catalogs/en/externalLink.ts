import type { Catalog } from '../../types';

const externalLink: Catalog = {
  'externalLink.error.openFailed': 'The link could not be opened.',
  'externalLink.modal.body': 'This link will take you to a site outside the app. It is a good idea to check the address before you go.',
  'externalLink.modal.defaultTitle': 'External link',
  'externalLink.modal.kicker': 'External link',
  'externalLink.modal.open': 'Open link',
  'externalLink.modal.opening': 'Opening...',
  'externalLink.modal.title': 'You are leaving Parlint',
};

export default externalLink;
